#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <unistd.h>
#include <csignal>

#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <cstring>
#include <future>
#include <thread>

#include "app/SingleInstance.h"
#include "app/WidgetApplication.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

// A later start runs in a thread of its own: it blocks on the answer that
// the running program gives from the main loop.
std::future<SingleInstance::Role> startLater(const QString& path, QStringList arguments) {
  return std::async(std::launch::async, [path, arguments] {
    SingleInstance later(path);
    return later.start(arguments);
  });
}

SingleInstance::Role waitFor(std::future<SingleInstance::Role>& role) {
  test::waitUntil(
      [&] { return role.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
      10000);
  return role.get();
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureWidgetApplication(); }
  QString socketPath() const { return folder.filePath("pravik.socket"); }
  QTemporaryDir folder;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsArgumentsToTheRunningProgram) {
  SingleInstance running(socketPath());
  std::vector<QStringList> received;
  running.onArguments = [&](const QStringList& arguments) { received.push_back(arguments); };
  ASSERT_EQ(running.start({"pravik"}), SingleInstance::Role::primary);
  ASSERT_TRUE(running.isListening());

  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto plain = startLater(socketPath(), {"pravik"});
  EXPECT_EQ(waitFor(plain), SingleInstance::Role::handedOver);
  auto withURL = startLater(socketPath(), {"pravik", "macpravik://auth?x=1", "ünï"});
  EXPECT_EQ(waitFor(withURL), SingleInstance::Role::handedOver);
  test::waitUntil([&] { return received.size() == 2; }, 2000);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], QStringList{"pravik"});
  EXPECT_EQ(received[1], (QStringList{"pravik", "macpravik://auth?x=1", "ünï"}));
}

TEST_F(SingleInstanceTest, ASocketLeftByAProgramThatEndedIsTakenOver) {
  // Bound and closed without being removed, as after a crash.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  QByteArray path = QFile::encodeName(socketPath());
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(socketPath()));

  SingleInstance running(socketPath());
  EXPECT_EQ(running.start({"pravik"}), SingleInstance::Role::primary);
  EXPECT_TRUE(running.isListening());
  auto later = startLater(socketPath(), {"pravik"});
  EXPECT_EQ(waitFor(later), SingleInstance::Role::handedOver);
}

TEST_F(SingleInstanceTest, GarbageOnTheSocketIsDroppedAndTheChannelStaysUp) {
  SingleInstance running(socketPath());
  int calls = 0;
  running.onArguments = [&](const QStringList&) { ++calls; };
  ASSERT_EQ(running.start({"pravik"}), SingleInstance::Role::primary);

  for (const QByteArray& message :
       {QByteArray("not json\n"), QByteArray("{\"arguments\":3}\n"), QByteArray(70 * 1024, 'x')}) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(message);
    socket.flush();
    test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 2000);
    EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState) << message.left(20).constData();
    EXPECT_FALSE(socket.readAll().contains("ok")) << message.left(20).constData();
  }
  EXPECT_EQ(calls, 0);

  auto later = startLater(socketPath(), {"pravik"});
  EXPECT_EQ(waitFor(later), SingleInstance::Role::handedOver);
  test::waitUntil([&] { return calls == 1; }, 2000);
  EXPECT_EQ(calls, 1);
}

TEST_F(SingleInstanceTest, AProgramThatDoesNotAnswerFailsTheLaterStart) {
  // Listening, but nobody reads: the later start must not take over.
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(socketPath()));
  auto later = startLater(socketPath(), {"pravik"});
  EXPECT_EQ(waitFor(later), SingleInstance::Role::failed);
}

TEST_F(SingleInstanceTest, AnotherUsersStartIsTurnedAway) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  SingleInstance running(socketPath());
  int calls = 0;
  running.onArguments = [&](const QStringList&) { ++calls; };
  ASSERT_EQ(running.start({"pravik"}), SingleInstance::Role::primary);
  // The socket's mode already keeps others out; open it to see the peer check.
  ::chmod(QFile::encodeName(socketPath()).constData(), 0666);
  ::chmod(QFile::encodeName(folder.path()).constData(), 0755);

  QByteArray path = QFile::encodeName(socketPath());
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    // The server may hang up before the write.
    signal(SIGPIPE, SIG_IGN);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
    const char message[] = "{\"arguments\":[\"pravik\"]}\n";
    if (::write(fd, message, sizeof message - 1) < 0) _exit(1);
    char answer[8] = {};
    ssize_t got = ::read(fd, answer, sizeof answer);
    _exit(got > 0 && answer[0] == 'o' ? 0 : 1);
  }
  int status = 0;
  test::waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 5000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the other user got an answer";
  test::spin(50);
  EXPECT_EQ(calls, 0);
}

TEST(SingleInstancePathTest, TheSocketLivesInTheRuntimeFolder) {
  QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", "/run/user/1234");
  EXPECT_EQ(SingleInstance::defaultSocketPath(), "/run/user/1234/pravik.socket");
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstance::defaultSocketPath(),
            QDir::tempPath() + QStringLiteral("/pravik-%1/pravik.socket").arg(getuid()));
  if (!saved.isEmpty()) qputenv("XDG_RUNTIME_DIR", saved);
}

}  // namespace
}  // namespace pv
