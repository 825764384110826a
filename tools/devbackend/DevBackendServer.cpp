/*
 * Answers every HTTP request for the development backend. Each request becomes a backend Request
 * and is matched first against the API routes, which answer from the sample data. Failing that, it
 * is matched against a few GET-only HTML pages, and anything else gets a JSON 404. handleRequest
 * returns true on every path, so the request is always answered here. respond writes one complete
 * response through a responder made from the request and its socket.
 */
#include "devbackend/DevBackendServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QUrlQuery>
#include <iostream>

#include "backend/HttpRequest.h"
#include "devbackend/WebPages.h"

namespace pv::devbackend {
namespace {

constexpr const char* kJSON = "application/json";
constexpr const char* kHTML = "text/html; charset=utf-8";

}  // namespace

DevBackendServer::DevBackendServer(SampleData data) : data_(std::move(data)) {}

bool DevBackendServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  backend::Request record = backend::requestOf(request);
  // The path only: queries and headers may carry what is not for a console.
  std::cout << record.method << ' ' << record.path << std::endl;

  if (auto endpoint = backend::route(record.path)) {
    // A known API path with the wrong method gets a JSON 405 and never falls through to the HTML
    // pages.
    if (!backend::methodFits(*endpoint, record.method)) {
      respond(request, socket, 405, R"({"message":"method not allowed"})", kJSON);
      return true;
    }
    auto answer = backend::answer(data_.api, *endpoint, record);
    respond(request, socket, answer.status, answer.body, kJSON);
    return true;
  }
  // Outside the API only GET is served, so POST /nowhere gets a plain-text 405 rather than a 404.
  if (record.method != "GET") {
    respond(request, socket, 405, "method not allowed", "text/plain");
    return true;
  }
  if (record.path == "/auth/bridge") {
    // Any value of p other than "mac" gets a 400, and no page is sent.
    if (record.queryItem("p") != "mac") {
      respond(request, socket, 400, "The sign-in bridge serves p=mac only.", "text/plain");
    } else {
      respond(request, socket, 200, bridgePage(data_.user), kHTML);
    }
    return true;
  }
  if (record.path == "/workspaces") {
    respond(request, socket, 200, workspacesPage(data_), kHTML);
    return true;
  }
  if (record.path == "/") {
    respond(request, socket, 200,
            "<!doctype html><meta charset=\"utf-8\"><title>Pravik development backend</title>"
            "<p><a href=\"/auth/bridge?p=mac\">Sign in</a> · <a href=\"/workspaces\">Workspaces"
            "</a></p>",
            kHTML);
    return true;
  }
  respond(request, socket, 404, R"({"message":"not found"})", kJSON);
  return true;
}

// Qt calls this when handleRequest returns false. It sends the same JSON 404 as the fallback
// above.
void DevBackendServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  respond(request, socket, 404, R"({"message":"not found"})", kJSON);
}

void DevBackendServer::respond(const QHttpServerRequest& request, QTcpSocket* socket, int status,
                               const std::string& body, const char* contentType) {
  auto responder = makeResponder(request, socket);
  // The int status is cast to Qt's StatusCode enum, so codes such as 400 and 405 go out as their
  // numbers.
  responder.write(QByteArray::fromStdString(body), QByteArray(contentType),
                  static_cast<QHttpServerResponder::StatusCode>(status));
}

}  // namespace pv::devbackend
