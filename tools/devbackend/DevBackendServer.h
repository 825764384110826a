#pragma once

#include <QAbstractHttpServer>

#include "devbackend/SampleData.h"

namespace pv::devbackend {

// The API of the sample data, the sign-in bridge and the workspaces page,
// on every address it is told to listen on.
class DevBackendServer final : public QAbstractHttpServer {
 public:
  explicit DevBackendServer(SampleData data);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  void respond(const QHttpServerRequest& request, QTcpSocket* socket, int status,
               const std::string& body, const char* contentType);

  SampleData data_;
};

}  // namespace pv::devbackend
