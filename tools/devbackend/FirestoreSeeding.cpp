/*
 * Seeds a Firestore emulator with the sample notes in one REST commit. Every note becomes an
 * update write that names its document path under its workspace, with fields built by
 * firestoreFields. The caller learns the outcome only through the done callback, once the reply
 * finishes.
 */
#include "devbackend/FirestoreSeeding.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "backend/FirestoreValue.h"

namespace pv::devbackend {
namespace {

// Percent-encodes a whole id, so an id containing '/' stays one path segment: "a/b" becomes
// "a%2Fb".
std::string segment(const std::string& text) {
  return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

}  // namespace

void seedFirestore(QNetworkAccessManager& network, const std::string& hostPort,
                   const std::string& projectId, const SampleData& data,
                   std::function<void(Status)> done) {
  std::string root = "projects/" + segment(projectId) + "/databases/(default)/documents";
  Json writes = Json::array();
  for (const auto& note : data.notes) {
    // These dereferences rely on parseSampleData having required text "id" and "workspace_id" on
    // every note.
    std::string name = root + "/workspaces/" + segment(*jsonread::string(note, "workspace_id")) +
                       "/notes/" + segment(*jsonread::string(note, "id"));
    writes.push_back({{"update", {{"name", name}, {"fields", backend::firestoreFields(note)}}}});
  }
  QNetworkRequest request(
      QUrl(QString::fromStdString("http://" + hostPort + "/v1/" + root + ":commit")));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  // A ten-second transfer limit makes a silent emulator end in an error instead of leaving the
  // reply pending.
  request.setTransferTimeout(10000);
  auto* reply = network.post(request, QByteArray::fromStdString(Json{{"writes", writes}}.dump()));
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
    // deleteLater defers deletion until control returns to the event loop, so the reply can still
    // be read below.
    reply->deleteLater();
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A network error and a non-200 status both count as failure. With no HTTP answer at all, such
    // as a refused connection, the status reads 0, giving "the emulator answered 0 ...".
    if (reply->error() != QNetworkReply::NoError || status != 200) {
      done(Status::failure("the emulator answered " + std::to_string(status) + " " +
                           reply->errorString().toStdString()));
    } else {
      done(Status::success());
    }
  });
}

}  // namespace pv::devbackend
