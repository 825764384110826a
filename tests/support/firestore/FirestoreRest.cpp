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

#include "support/qt/EventLoop.h"

namespace pv::test {

Json firestoreValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return {{"nullValue", nullptr}};
    case Json::value_t::boolean:
      return {{"booleanValue", value.get<bool>()}};
    case Json::value_t::number_integer:
      return {{"integerValue", std::to_string(value.get<int64_t>())}};
    case Json::value_t::number_unsigned:
      return {{"integerValue", std::to_string(value.get<uint64_t>())}};
    case Json::value_t::number_float:
      return {{"doubleValue", value.get<double>()}};
    case Json::value_t::string:
      return {{"stringValue", value.get<std::string>()}};
    case Json::value_t::array: {
      Json values = Json::array();
      for (const auto& element : value) values.push_back(firestoreValue(element));
      return {{"arrayValue", {{"values", values}}}};
    }
    case Json::value_t::object: {
      Json fields = Json::object();
      for (const auto& [key, member] : value.items()) fields[key] = firestoreValue(member);
      return {{"mapValue", {{"fields", fields}}}};
    }
    default:
      return {{"nullValue", nullptr}};
  }
}

FirestoreRestClient::FirestoreRestClient(std::string hostPort, std::string projectId)
    : hostPort_(std::move(hostPort)), projectId_(std::move(projectId)) {}

namespace {

Json typedFields(const Json& fields) {
  Json typed = Json::object();
  for (const auto& [key, member] : fields.items()) typed[key] = firestoreValue(member);
  return typed;
}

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
  Json writes = Json::array();
  std::string root = "projects/" + projectId_ + "/databases/(default)/documents";
  for (const auto& [path, fields] : documents) {
    writes.push_back(
        {{"update", {{"name", root + pathText(path)}, {"fields", typedFields(fields)}}}});
  }
  return send("POST", documentsURL() + ":commit", Json{{"writes", writes}}.dump());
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
