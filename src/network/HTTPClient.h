#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <QByteArray>

#include "model/document/JsonReader.h"
#include "network/APIDefinition.h"
#include "network/APIError.h"
#include "network/HTTPHeaders.h"
#include "network/Single.h"
#include "platform/Expected.h"

class QHttpMultiPart;
class QNetworkAccessManager;

namespace pv {

// One HTTP exchange as the request layer asks for it.
struct HTTPRequest {
  QZHTTPMethod method = QZHTTPMethod::get;
  std::string url;
  HTTPHeaders headers;
  std::optional<QByteArray> body;
  // Seconds without progress before the request fails; none keeps the
  // client's default.
  std::optional<double> timeout;
  // Whether a status outside 200...299 is an error.
  bool validateStatus = true;
};

// The answer body read as JSON: any JSON value, an empty body as null for
// 204 and 205, or the HTTP client's error.
using JSONResponse = Expected<Json, HTTPClientError>;
using JSONCompletion = std::function<void(JSONResponse)>;

// The process-wide HTTP client on Qt Network. Answers arrive on the main
// thread's event loop; each completion runs once, unless the returned work
// is cancelled first, after which it never runs.
class HTTPClient {
 public:
  // Far above any page the backend sends. The body is held in memory and
  // parsed on the main thread, so a larger one is refused once it passes this.
  static constexpr qint64 kMaxBodyBytes = qint64(64) << 20;

  static QNetworkAccessManager& shared();

  static std::shared_ptr<Cancellable> send(const HTTPRequest& request, JSONCompletion completion);
  // The form is owned by the exchange from here on.
  static std::shared_ptr<Cancellable> upload(const HTTPRequest& request, QHttpMultiPart* form,
                                             JSONCompletion completion);
};

}  // namespace pv
