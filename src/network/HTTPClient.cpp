#include "network/HTTPClient.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <string_view>

namespace pv {
namespace {

// One request on the wire and the one completion it owes.
class Exchange final : public Cancellable {
 public:
  Exchange(bool validateStatus, JSONCompletion completion)
      : validateStatus(validateStatus), completion(std::move(completion)) {}

  void cancel() override {
    completion = nullptr;
    if (ended) return;
    ended = true;
    if (QPointer<QNetworkReply> current = reply) {
      current->abort();
      if (current) current->deleteLater();
    }
  }

  const bool validateStatus;
  JSONCompletion completion;
  QPointer<QNetworkReply> reply;
  bool ended = false;
  bool timedOut = false;
  bool tooLarge = false;
  QByteArray body;  // what has arrived so far
};

// Errors Qt raises for a complete answer whose status is not 2xx, as opposed
// to a failure of the transfer itself.
bool isStatusError(QNetworkReply::NetworkError error) {
  int code = static_cast<int>(error);
  return (code >= QNetworkReply::ContentAccessDenied &&
          code <= QNetworkReply::UnknownContentError) ||
         error == QNetworkReply::ProtocolInvalidOperationError ||
         (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

// Deeper than any document the backend sends; copying or writing a value
// recurses once per level, so a hostile body could otherwise exhaust the stack.
constexpr int kMaxJSONDepth = 512;

bool nestsTooDeep(const QByteArray& body) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : body) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJSONDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// A line break (or NUL) in a value would end the header early and let the
// rest of the value, which may come from a sign-in link, forge headers.
bool isSafeHeaderValue(const std::string& value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

HTTPClientError clientError(HTTPClientError::Kind kind, int status, std::string description) {
  return HTTPClientError{kind, status, std::move(description)};
}

// What Qt reports, in the order the request layer needs: transport first,
// then the status, then the body as JSON.
JSONResponse readResponse(QNetworkReply& reply, bool validateStatus, QByteArray body) {
  QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
  auto error = reply.error();

  // Qt also reports a body that fails to decompress as a content error,
  // beside a 2xx status; only a status outside 2xx makes it a status error.
  bool statusError = status != 0 && (status < 200 || status > 299) && isStatusError(error);
  if (error != QNetworkReply::NoError && !statusError) {
    auto kind = error == QNetworkReply::TimeoutError ? HTTPClientError::Kind::timedOut
                                                     : HTTPClientError::Kind::transport;
    return clientError(kind, status, reply.errorString().toStdString());
  }
  if (validateStatus && (status < 200 || status > 299)) {
    return clientError(HTTPClientError::Kind::unacceptableStatusCode, status, "");
  }

  body += reply.readAll();
  if (body.size() > HTTPClient::kMaxBodyBytes) {
    return clientError(HTTPClientError::Kind::bodyTooLarge, status, "");
  }
  if (body.isEmpty()) {
    if (status == 204 || status == 205) return Json(nullptr);
    return clientError(HTTPClientError::Kind::emptyBody, status, "");
  }
  if (nestsTooDeep(body)) return clientError(HTTPClientError::Kind::invalidJSON, status, "");
  auto parsed = jsonread::parse(std::string_view(body.constData(), size_t(body.size())));
  if (!parsed) return clientError(HTTPClientError::Kind::invalidJSON, status, "");
  return std::move(*parsed);
}

QNetworkRequest makeRequest(const HTTPRequest& request) {
  QNetworkRequest qRequest(QUrl(QString::fromStdString(request.url)));
  // Redirects stay on the backend's own origin: the headers carry the token.
  qRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        QNetworkRequest::SameOriginRedirectPolicy);
  // Qt sends a value as it is; an unsafe one is left out, as an unreadable
  // keychain item is.
  for (const auto& [name, value] : request.headers.entries()) {
    if (isSafeHeaderValue(value))
      qRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  return qRequest;
}

// The request fails once nothing has moved for the timeout. Qt's own
// transfer timeout runs on a coarse timer that may fire 5% early.
void startTimeout(QNetworkReply* reply, const std::shared_ptr<Exchange>& exchange, double seconds) {
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(std::max(1, int(std::lround(seconds * 1000))));
  auto restart = [timer] { timer->start(); };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, restart);
  QObject::connect(reply, &QNetworkReply::downloadProgress, timer, restart);
  QObject::connect(reply, &QNetworkReply::uploadProgress, timer, restart);
  QObject::connect(timer, &QTimer::timeout, reply, [reply, weak = std::weak_ptr(exchange)] {
    auto exchange = weak.lock();
    if (!exchange || exchange->ended) return;
    exchange->timedOut = true;
    reply->abort();
  });
  timer->start();
}

// Ends the transfer once the body is known to pass the cap: by its declared
// length, else by what has arrived. The body is taken as it comes, and Qt
// holds little more than that in its buffer, so no more than the cap is ever
// kept however fast the server sends.
void capBody(QNetworkReply* reply, const std::shared_ptr<Exchange>& exchange) {
  reply->setReadBufferSize(qint64(1) << 20);
  auto refuse = [reply, weak = std::weak_ptr(exchange)] {
    auto exchange = weak.lock();
    if (!exchange || exchange->ended || exchange->tooLarge) return;
    exchange->tooLarge = true;
    reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
    bool known = false;
    qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > HTTPClient::kMaxBodyBytes) refuse();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply,
                   [reply, refuse, weak = std::weak_ptr(exchange)] {
                     auto exchange = weak.lock();
                     if (!exchange || exchange->ended || exchange->tooLarge) return;
                     exchange->body += reply->readAll();
                     if (exchange->body.size() > HTTPClient::kMaxBodyBytes) refuse();
                   });
}

// Hands the request its one answer and lets the reply go.
void end(Exchange& exchange, QNetworkReply* reply) {
  reply->deleteLater();
  if (exchange.ended) return;
  exchange.ended = true;
  auto completion = std::move(exchange.completion);
  exchange.completion = nullptr;
  JSONResponse response =
      exchange.timedOut
          ? JSONResponse(clientError(HTTPClientError::Kind::timedOut, 0, "request timed out"))
      : exchange.tooLarge ? JSONResponse(clientError(HTTPClientError::Kind::bodyTooLarge, 0,
                                                     "body larger than 64 MB"))
                          : readResponse(*reply, exchange.validateStatus, std::move(exchange.body));
  if (completion) completion(std::move(response));
}

std::shared_ptr<Cancellable> watch(QNetworkReply* reply, const HTTPRequest& request,
                                   JSONCompletion completion) {
  auto exchange = std::make_shared<Exchange>(request.validateStatus, std::move(completion));
  exchange->reply = reply;
  // The exchange lives as long as these connections, that is, as the reply.
  QObject::connect(reply, &QNetworkReply::finished, reply,
                   [exchange, reply] { end(*exchange, reply); });
  // A failed transfer ends here: Qt reports a body that fails to decompress
  // but, with the read buffer full, never finishes the reply. A status error
  // waits for finished, which still brings its body.
  QObject::connect(reply, &QNetworkReply::errorOccurred, reply,
                   [exchange, reply](QNetworkReply::NetworkError error) {
                     QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                     int code = status.isValid() ? status.toInt() : 0;
                     if (code != 0 && (code < 200 || code > 299) && isStatusError(error)) return;
                     end(*exchange, reply);
                     if (reply->isRunning()) reply->abort();
                   });
  capBody(reply, exchange);
  if (request.timeout && *request.timeout > 0) startTimeout(reply, exchange, *request.timeout);
  return exchange;
}

}  // namespace

QNetworkAccessManager& HTTPClient::shared() {
  // Owned by the application object, so it goes before the event loop does.
  static QPointer<QNetworkAccessManager> manager;
  if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
  return *manager;
}

std::shared_ptr<Cancellable> HTTPClient::send(const HTTPRequest& request,
                                              JSONCompletion completion) {
  QNetworkRequest qRequest = makeRequest(request);
  QNetworkReply* reply = nullptr;
  if (request.method == QZHTTPMethod::get && !request.body) {
    reply = shared().get(qRequest);
  } else if (request.body) {
    reply = shared().sendCustomRequest(qRequest, httpMethodName(request.method), *request.body);
  } else {
    reply = shared().sendCustomRequest(qRequest, httpMethodName(request.method));
  }
  return watch(reply, request, std::move(completion));
}

std::shared_ptr<Cancellable> HTTPClient::upload(const HTTPRequest& request, QHttpMultiPart* form,
                                                JSONCompletion completion) {
  QNetworkRequest qRequest = makeRequest(request);
  QNetworkReply* reply = shared().sendCustomRequest(qRequest, httpMethodName(request.method), form);
  form->setParent(reply);
  return watch(reply, request, std::move(completion));
}

}  // namespace pv
