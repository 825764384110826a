#include "app/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>

namespace pv {
namespace {

// Arguments and answer are one line of JSON each; a longer line is no peer of ours.
constexpr qint64 kMaximumMessageBytes = 64 * 1024;

bool peerIsThisUser(QLocalSocket* socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                 &credentials, &length) != 0) {
    return false;
  }
  return credentials.uid == getuid();
}

// A folder of ours alone: made with mode 0700 if missing, and refused when
// it is a link, someone else's, or open to others.
bool isPrivateFolder(const QString& path) {
  QByteArray native = QFile::encodeName(path);
  ::mkdir(native.constData(), 0700);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

QString SingleInstance::defaultSocketPath() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
    return QDir(runtime).filePath(QStringLiteral("pravik.socket"));
  }
  return QDir(QDir::tempPath())
      .filePath(QStringLiteral("pravik-%1/pravik.socket").arg(static_cast<qulonglong>(getuid())));
}

SingleInstance::SingleInstance(QString socketPath) : socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

void SingleInstance::close() {
  if (server_) server_->close();
  server_.reset();
}

bool SingleInstance::isListening() const { return server_ && server_->isListening(); }

SingleInstance::Role SingleInstance::start(const QStringList& arguments, QString* error) {
  // Two tries: a program that starts at the same moment may take the
  // socket between our look and our listen.
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (send(arguments)) {
      case Send::delivered:
        return Role::handedOver;
      case Send::noAnswer:
        if (error) *error = QStringLiteral("Pravik is already running but did not answer");
        return Role::failed;
      case Send::nobody:
        break;
    }
    if (listen(error)) return Role::primary;
    if (server_ && server_->serverError() != QAbstractSocket::AddressInUseError) break;
  }
  // Running without the channel beats not running at all.
  server_.reset();
  return Role::primary;
}

SingleInstance::Send SingleInstance::send(const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(1000)) return Send::nobody;
  QJsonObject message{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
  socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
  socket.flush();
  QByteArray answer;
  QDeadlineTimer deadline(kAnswerTimeoutMilliseconds);
  while (!answer.contains('\n') && !deadline.hasExpired()) {
    if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
    answer += socket.readAll();
  }
  return answer.startsWith("ok\n") ? Send::delivered : Send::noAnswer;
}

bool SingleInstance::listen(QString* error) {
  QFileInfo info(socketPath_);
  if (!isPrivateFolder(info.absolutePath()) &&
      info.absolutePath() != qEnvironmentVariable("XDG_RUNTIME_DIR")) {
    if (error) {
      *error = QStringLiteral(
                   "%1 is not a private folder; running without the single-instance "
                   "channel")
                   .arg(info.absolutePath());
    }
    server_.reset();
    return false;
  }
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Nobody answered on the socket: whatever is there was left by a program
  // that ended.
  QLocalServer::removeServer(socketPath_);
  if (!server_->listen(socketPath_)) {
    if (error) *error = server_->errorString();
    return false;
  }
  ::chmod(QFile::encodeName(socketPath_).constData(), 0600);
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                   [this] { accept(); });
  return true;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!peerIsThisUser(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    QPointer<QLocalSocket> guarded(socket);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, guarded, buffer] {
      if (!guarded) return;
      *buffer += guarded->readAll();
      if (buffer->size() > kMaximumMessageBytes) {
        guarded->abort();
        return;
      }
      int end = buffer->indexOf('\n');
      if (end < 0) return;
      QJsonParseError parseError{};
      QJsonDocument document = QJsonDocument::fromJson(buffer->left(end), &parseError);
      QJsonValue list = document.object().value(QStringLiteral("arguments"));
      if (parseError.error != QJsonParseError::NoError || !list.isArray()) {
        guarded->abort();
        return;
      }
      QStringList arguments;
      for (const QJsonValue& value : list.toArray()) arguments << value.toString();
      guarded->write("ok\n");
      guarded->flush();
      guarded->disconnectFromServer();
      if (onArguments) onArguments(arguments);
    });
  }
}

}  // namespace pv
