#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace pv {

// One running program per user session. The first start listens on a
// user-only local socket; a later start hands its arguments to it over that
// socket and ends. Peers of another user are turned away, and so is a
// socket or folder that is not the user's alone.
class SingleInstance {
 public:
  enum class Role {
    // This process is the running program now.
    primary,
    // A running program took the arguments.
    handedOver,
    // A program is there but did not take them.
    failed,
  };

  // The socket in $XDG_RUNTIME_DIR, else in a private folder under /tmp.
  static QString defaultSocketPath();

  explicit SingleInstance(QString socketPath);
  ~SingleInstance();

  // Hands the arguments to a running program, or becomes it when none
  // answers (a socket left by a program that ended is replaced). A folder
  // or socket that is not the user's alone gets nothing: this process is
  // then the program, without the channel. `error` says why when the role
  // is failed, or why this process runs without the channel.
  Role start(const QStringList& arguments, QString* error = nullptr);

  // Called on the main thread with the arguments of each later start.
  std::function<void(const QStringList& arguments)> onArguments;

  bool isListening() const;
  // Stops taking later starts and frees the socket for the next program.
  void close();
  QString socketPath() const { return socketPath_; }

  // How long a later start waits for the running program's answer.
  static constexpr int kAnswerTimeoutMilliseconds = 3000;
  // How long the running program waits for a client's message, and how
  // many clients may wait at once.
  static constexpr int kIdleClientMilliseconds = 3000;
  static constexpr std::size_t kMaximumWaitingClients = 8;

 private:
  enum class Send { delivered, nobody, noAnswer };
  Send send(const QStringList& arguments);
  bool listen(QString* error);
  void accept();

  QString socketPath_;
  std::unique_ptr<QLocalServer> server_;
  std::deque<QPointer<QLocalSocket>> waiting_;
};

}  // namespace pv
