/*
 * Copies a Qt HTTP server request into the plain Request record that the backend routes read, so
 * the routes need no Qt types. It stores the method as an upper-case name, and the path, query,
 * headers and body as std::string.
 */
#include "backend/HttpRequest.h"

#include <QUrl>
#include <QUrlQuery>

namespace pv::backend {
namespace {

const char* methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get:
      return "GET";
    case QHttpServerRequest::Method::Put:
      return "PUT";
    case QHttpServerRequest::Method::Delete:
      return "DELETE";
    case QHttpServerRequest::Method::Post:
      return "POST";
    case QHttpServerRequest::Method::Head:
      return "HEAD";
    case QHttpServerRequest::Method::Patch:
      return "PATCH";
    default:
      // Any method outside the six listed becomes "OTHER".
      return "OTHER";
  }
}

}  // namespace

Request requestOf(const QHttpServerRequest& request) {
  Request record;
  record.method = methodName(request.method());
  record.path = request.url().path().toStdString();
  // The raw query keeps the percent-encoding as sent, while the pairs below are decoded. For
  // example "a=%20" stays "a=%20" here but gives the pair ("a", " ").
  record.rawQuery = request.url().query(QUrl::FullyEncoded).toStdString();
  for (const auto& [key, value] : request.query().queryItems(QUrl::FullyDecoded))
    record.query.emplace_back(key.toStdString(), value.toStdString());
  // Headers are copied in the order received, one pair per header, so repeated names stay as
  // separate pairs.
  for (const auto& [key, value] : request.headers())
    record.headers.emplace_back(key.toStdString(), value.toStdString());
  record.body = request.body().toStdString();
  return record;
}

}  // namespace pv::backend
