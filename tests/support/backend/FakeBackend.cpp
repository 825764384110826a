#include "support/backend/FakeBackend.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "backend/HttpRequest.h"
#include "network/BuildSettings.h"
#include "support/backend/EventLoop.h"

namespace pv::test {

class FakeBackend::Server final : public QAbstractHttpServer {
 public:
  Server() {
    ensureApplication();
    port = listen(QHostAddress::LocalHost, 0);
    if (port == 0) std::abort();
  }

  std::string apiBase() const { return "http://127.0.0.1:" + std::to_string(port); }
  std::string logBase() const { return apiBase() + "/lunfar"; }

  void install() {
    BuildSettings::overrideForTesting(
        BuildSettings{production, apiBase(), apiBase(), logBase(), logBase(), "", ""});
  }

  uint16_t port = 0;
  bool production = false;
  backend::Data data;
  std::map<Endpoint, CannedReply> replies;
  std::map<std::pair<Endpoint, std::string>, CannedReply> keyReplies;
  std::vector<RecordedRequest> received;
  std::vector<std::optional<Endpoint>> receivedEndpoints;
  // Connections held open without an answer.
  std::vector<QPointer<QTcpSocket>> stalled;

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    // The answer's head and body go out as separate writes; with Nagle's
    // rule against the client's delayed acknowledgement a page could wait
    // 40 ms for nothing, which real servers do not make a client do.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    RecordedRequest record = backend::requestOf(request);

    auto endpoint = backend::route(record.path);
    received.push_back(record);
    receivedEndpoints.push_back(endpoint);
    if (!endpoint) {
      respond(request, socket, 404, R"({"message":"not found"})");
      return true;
    }

    if (auto canned = replies.find(*endpoint); canned != replies.end()) {
      answerCanned(request, socket, canned->second);
      return true;
    }
    if (auto key = record.queryItem("last_evaluated_key")) {
      if (auto canned = keyReplies.find({*endpoint, *key}); canned != keyReplies.end()) {
        answerCanned(request, socket, canned->second);
        return true;
      }
    }
    if (!backend::methodFits(*endpoint, record.method)) {
      respond(request, socket, 405, R"({"message":"method not allowed"})");
      return true;
    }
    auto reply = backend::answer(data, *endpoint, record);
    respond(request, socket, reply.status, reply.body);
    return true;
  }

  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
    respond(request, socket, 404, R"({"message":"not found"})");
  }

 private:
  void answerCanned(const QHttpServerRequest& request, QTcpSocket* socket,
                    const CannedReply& reply) {
    switch (reply.fault) {
      case CannedReply::Fault::stall:
        stalled.emplace_back(socket);
        return;
      case CannedReply::Fault::closeMidBody: {
        std::string body = reply.body.empty() ? std::string(4096, ' ') : reply.body;
        std::string head = rawHead(reply, body.size(), {});
        socket->write(head.data(), qint64(head.size()));
        socket->write(body.data(), qint64(body.size() / 2));
        socket->disconnectFromHost();
        return;
      }
      case CannedReply::Fault::endlessBody:
        sendEndlessly(socket, reply);
        return;
      case CannedReply::Fault::none:
        if (reply.headers.empty()) {
          respond(request, socket, reply.status, reply.body, reply.contentType);
        } else {
          std::string head = rawHead(reply, reply.body.size(), reply.headers);
          socket->write(head.data(), qint64(head.size()));
          socket->write(reply.body.data(), qint64(reply.body.size()));
        }
        return;
    }
  }

  // Chunks as fast as the client takes them, up to a bound that keeps a
  // client without a cap from taking all of the machine's memory.
  static void sendEndlessly(QTcpSocket* socket, const CannedReply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                       " Canned\r\nContent-Type: " + reply.contentType +
                       "\r\nTransfer-Encoding: chunked\r\n\r\n";
    socket->write(head.data(), qint64(head.size()));
    auto chunk = [](const std::string& bytes) {
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
      return QByteArray(size) + QByteArray::fromStdString(bytes) + "\r\n";
    };
    if (!reply.body.empty()) socket->write(chunk(reply.body));
    auto filler = std::make_shared<QByteArray>(chunk(std::string(1 << 20, 'a')));
    auto sent = std::make_shared<qint64>(0);
    auto more = [socket, filler, sent] {
      constexpr qint64 kBound = qint64(512) << 20;
      while (socket->bytesToWrite() < (qint64(4) << 20) && *sent < kBound) {
        socket->write(*filler);
        *sent += filler->size();
      }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
  }

  // The status line and headers of a canned answer written by hand.
  static std::string rawHead(const CannedReply& reply, size_t contentLength,
                             const std::vector<std::pair<std::string, std::string>>& extra) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                       " Canned\r\nContent-Type: " + reply.contentType +
                       "\r\nContent-Length: " + std::to_string(contentLength) + "\r\n";
    for (const auto& [name, value] : extra) head += name + ": " + value + "\r\n";
    return head + "\r\n";
  }

  void respond(const QHttpServerRequest& request, QTcpSocket* socket, int status,
               const std::string& body, const std::string& contentType = "application/json") {
    auto responder = makeResponder(request, socket);
    responder.write(QByteArray::fromStdString(body), QByteArray::fromStdString(contentType),
                    static_cast<QHttpServerResponder::StatusCode>(status));
  }
};

FakeBackend::FakeBackend() : server_(std::make_unique<Server>()) { server_->install(); }

FakeBackend::~FakeBackend() {
  BuildSettings::overrideForTesting(std::nullopt);
  for (auto& socket : server_->stalled)
    if (socket) socket->abort();
}

uint16_t FakeBackend::port() const { return server_->port; }
std::string FakeBackend::apiBase() const { return server_->apiBase(); }
std::string FakeBackend::logBase() const { return server_->logBase(); }

void FakeBackend::setProductionBuild(bool on) {
  server_->production = on;
  server_->install();
}

void FakeBackend::setWorkspaces(std::vector<Json> workspaces) {
  server_->data.workspaces = std::move(workspaces);
}
void FakeBackend::setNotes(const std::string& workspaceID, std::vector<Json> notes) {
  server_->data.notes[workspaceID] = std::move(notes);
}
void FakeBackend::setAbbrs(std::vector<Json> abbrs) { server_->data.abbrs = std::move(abbrs); }
void FakeBackend::setMemberships(std::vector<Json> memberships) {
  server_->data.memberships = std::move(memberships);
}
void FakeBackend::setAccessToken(std::string token) {
  server_->data.accessToken = std::move(token);
}
void FakeBackend::setPageSize(size_t size) { server_->data.pageSize = std::max<size_t>(1, size); }

void FakeBackend::setReply(Endpoint endpoint, CannedReply reply) {
  server_->replies[endpoint] = std::move(reply);
}
void FakeBackend::clearReply(Endpoint endpoint) {
  server_->replies.erase(endpoint);
  std::erase_if(server_->keyReplies,
                [&](const auto& entry) { return entry.first.first == endpoint; });
}

void FakeBackend::setReplyForKey(Endpoint endpoint, std::string lastEvaluatedKey,
                                 CannedReply reply) {
  server_->keyReplies[{endpoint, std::move(lastEvaluatedKey)}] = std::move(reply);
}

const std::vector<RecordedRequest>& FakeBackend::requests() const { return server_->received; }

std::vector<RecordedRequest> FakeBackend::requestsTo(Endpoint endpoint) const {
  std::vector<RecordedRequest> out;
  for (size_t i = 0; i < server_->received.size(); ++i)
    if (server_->receivedEndpoints[i] == endpoint) out.push_back(server_->received[i]);
  return out;
}

void FakeBackend::clearRequests() {
  server_->received.clear();
  server_->receivedEndpoints.clear();
}

}  // namespace pv::test
