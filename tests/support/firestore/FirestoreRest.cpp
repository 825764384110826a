#include "support/firestore/FirestoreRest.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUuid>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "backend/FirestoreValue.h"
#include "support/qt/EventLoop.h"

namespace pv::test {

Json firestoreValue(const Json& value) { return backend::firestoreValue(value); }

FirestoreRestClient::FirestoreRestClient(std::string hostPort, std::string projectId)
    : hostPort_(std::move(hostPort)), projectId_(std::move(projectId)) {}

namespace {

Json typedFields(const Json& fields) { return backend::firestoreFields(fields); }

std::string pathText(const std::vector<std::string>& path) {
  std::string text;
  for (const auto& segment : path) {
    text += '/' + QUrl::toPercentEncoding(QString::fromStdString(segment)).toStdString();
  }
  return text;
}

}  // namespace

std::string FirestoreRestClient::documentsURL() const {
  return "http://" + hostPort_ + "/v1/projects/" + projectId_ + "/databases/(default)/documents";
}

Status FirestoreRestClient::setDocument(const std::vector<std::string>& path, const Json& fields) {
  return send("PATCH", documentsURL() + pathText(path),
              Json{{"fields", typedFields(fields)}}.dump());
}

Status FirestoreRestClient::setTypedDocument(const std::vector<std::string>& path,
                                             const Json& typedFields) {
  return send("PATCH", documentsURL() + pathText(path), Json{{"fields", typedFields}}.dump());
}

Status FirestoreRestClient::deleteDocument(const std::vector<std::string>& path) {
  return send("DELETE", documentsURL() + pathText(path), {});
}

Status FirestoreRestClient::setDocuments(
    const std::vector<std::pair<std::vector<std::string>, Json>>& documents) {
  return send("POST", commitURL(), commitBody(documents));
}

std::string FirestoreRestClient::commitURL() const { return documentsURL() + ":commit"; }

std::string FirestoreRestClient::commitBody(
    const std::vector<std::pair<std::vector<std::string>, Json>>& documents) const {
  Json writes = Json::array();
  std::string root = "projects/" + projectId_ + "/databases/(default)/documents";
  for (const auto& [path, fields] : documents) {
    writes.push_back(
        {{"update", {{"name", root + pathText(path)}, {"fields", typedFields(fields)}}}});
  }
  return Json{{"writes", writes}}.dump();
}

Status FirestoreRestClient::send(const char* method, const std::string& url,
                                 const std::string& body) {
  ensureApplication();
  QString address = QString::fromStdString(url);
  QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(address)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  std::unique_ptr<QNetworkReply> reply(
      manager.sendCustomRequest(request, method, QByteArray::fromStdString(body)));
  if (!waitUntil([&] { return reply->isFinished(); }, 10000)) {
    return Status::failure(std::string(method) + " " + address.toStdString() + " timed out");
  }
  int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError || status != 200) {
    return Status::failure(std::string(method) + " " + address.toStdString() + ": " +
                           std::to_string(status) + " " + reply->readAll().toStdString());
  }
  return Status::success();
}

std::string sessionEmulatorHost() {
  const char* host = std::getenv("FIRESTORE_EMULATOR_HOST");
  return host ? host : "";
}

std::string uniqueID(const std::string& prefix) {
  return prefix + "-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
}

}  // namespace pv::test
