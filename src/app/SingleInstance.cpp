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
#include <QTimer>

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

bool isOursAndClosed(const struct stat& info) {
  return info.st_uid == getuid() && (info.st_mode & 022) == 0;
}

// Why the socket's folder or the socket may not be used, or empty. The
// folder (made with mode 0700 if missing) and a socket in it must be the
// user's own, and nobody else may write to them: whoever can put a socket
// there would be handed the arguments, callback tokens and all.
QString refusalOf(const QString& socketPath) {
  QString folder = QFileInfo(socketPath).absolutePath();
  QByteArray native = QFile::encodeName(folder);
  ::mkdir(native.constData(), 0700);
  struct stat info {};
  // A link is followed only when it is ours too.
  if (::lstat(native.constData(), &info) != 0) {
    return QStringLiteral("%1 cannot be read").arg(folder);
  }
  if (S_ISLNK(info.st_mode) &&
      (info.st_uid != getuid() || ::stat(native.constData(), &info) != 0)) {
    return QStringLiteral("%1 is not the user's own").arg(folder);
  }
  if (!S_ISDIR(info.st_mode) || !isOursAndClosed(info)) {
    return QStringLiteral("%1 is not the user's own or others can write to it").arg(folder);
  }
  if (::lstat(QFile::encodeName(socketPath).constData(), &info) == 0 &&
      (!S_ISSOCK(info.st_mode) || !isOursAndClosed(info))) {
    return QStringLiteral("%1 is not the user's own or others can write to it").arg(socketPath);
  }
  return {};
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
  if (QString refusal = refusalOf(socketPath_); !refusal.isEmpty()) {
    if (error) {
      *error = refusal + QStringLiteral(
                             "; not handing over, running without the single-instance "
                             "channel");
    }
    server_.reset();
    return Role::primary;
  }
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
    // Clients that hold a connection without sending are let go: after a
    // while each, and the oldest first when too many wait.
    std::erase_if(waiting_, [](const QPointer<QLocalSocket>& client) {
      return !client || client->state() == QLocalSocket::UnconnectedState;
    });
    while (waiting_.size() >= kMaximumWaitingClients) {
      if (waiting_.front()) {
        waiting_.front()->abort();
        waiting_.front()->deleteLater();
      }
      waiting_.pop_front();
    }
    QPointer<QLocalSocket> guarded(socket);
    waiting_.push_back(guarded);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kIdleClientMilliseconds, socket, [guarded] {
      if (!guarded) return;
      guarded->abort();
      guarded->deleteLater();
    });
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
