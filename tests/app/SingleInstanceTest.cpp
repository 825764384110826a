/*
 * Drives the single-instance channel end to end. A first SingleInstance listens on a socket in a
 * temporary folder. Each later start runs in a thread of its own (startLater); it connects, sends
 * its arguments and reports its role. The running side answers only while the main loop turns, so
 * tests wait with test::waitUntil or waitFor, which keep that loop spinning, and never block on a
 * future first. Other tests plant a stale socket, a silent server, garbage, idle clients or a
 * process of another user, and check that each is refused or dropped while the channel keeps
 * working.
 */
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
#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "app/SingleInstance.h"
#include "app/WidgetApplication.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

// A later start runs in a thread of its own: it blocks on the answer that
// the running program gives from the main loop.
std::future<SingleInstance::Role> startLater(const QString& path, QStringList arguments) {
  // std::launch::async forces a new thread. A deferred task would run the start inside get() on
  // the main thread, where the running instance could not answer it.
  return std::async(std::launch::async, [path, arguments] {
    SingleInstance later(path);
    return later.start(arguments);
  });
}

// Polls with a zero timeout inside waitUntil, so the main loop keeps turning and the running
// instance can read and reply. After 10000 ms it falls through to get(), which then blocks.
SingleInstance::Role waitFor(std::future<SingleInstance::Role>& role) {
  test::waitUntil(
      [&] { return role.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
      10000);
  return role.get();
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureWidgetApplication(); }
  // Each test gets a fresh QTemporaryDir, so every socket path is new and nothing left by another
  // test is found there.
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
  // The mask keeps only the permission bits; 0600 means read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto plain = startLater(socketPath(), {"pravik"});
  EXPECT_EQ(waitFor(plain), SingleInstance::Role::handedOver);
  // A URL and non-ASCII text go through the same channel and must arrive unchanged.
  auto withURL = startLater(socketPath(), {"pravik", "macpravik://auth?x=1", "ünï"});
  EXPECT_EQ(waitFor(withURL), SingleInstance::Role::handedOver);
  // The callback can run after the later start already holds its answer, so the loop is spun until
  // both argument lists have arrived.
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
  // sun_path was zeroed and strncpy copies at most one byte less than its size, so the path stays
  // terminated.
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  // bind creates the socket file; closing without unlinking leaves a file that nothing listens on.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(socketPath()));

  SingleInstance running(socketPath());
  // The start must see that connecting fails and take the path over, rather than report failed.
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
    // The server is expected to hang up; reaching UnconnectedState shows the client was dropped.
    test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 2000);
    EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState) << message.left(20).constData();
    EXPECT_FALSE(socket.readAll().contains("ok")) << message.left(20).constData();
  }
  EXPECT_EQ(calls, 0);

  // A well-formed start afterwards is still handed over, so the listener outlived the bad clients.
  auto later = startLater(socketPath(), {"pravik"});
  EXPECT_EQ(waitFor(later), SingleInstance::Role::handedOver);
  test::waitUntil([&] { return calls == 1; }, 2000);
  EXPECT_EQ(calls, 1);
}

TEST_F(SingleInstanceTest, AProgramThatDoesNotAnswerFailsTheLaterStart) {
  // Listening, but nobody reads: the later start must not take over.
  QLocalServer silent;
  // UserAccessOption makes the socket owner-only, so the later start's checks on the file pass and
  // only the missing answer decides.
  silent.setSocketOptions(QLocalServer::UserAccessOption);
  ASSERT_TRUE(silent.listen(socketPath()));
  auto later = startLater(socketPath(), {"pravik"});
  // A live listener that never answers yields failed, not primary: the later start neither hands
  // over nor takes the path.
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
    // The child switches to another group and user. Exit codes 3 and 4 mark a failed switch or
    // connect, so they are not mistaken for the refusal (1).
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
    // Exits 0 only if a reply starting with 'o' came back; the parent expects 1.
    _exit(got > 0 && answer[0] == 'o' ? 0 : 1);
  }
  int status = 0;
  // WNOHANG keeps the main loop spinning while waiting, so the server can handle the child's
  // connection.
  test::waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 5000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the other user got an answer";
  // A short spin gives a late callback the chance to run before calls is checked.
  test::spin(50);
  EXPECT_EQ(calls, 0);
}

// Whoever can put a socket where a later start looks would be handed its
// arguments, callback tokens and all: a folder or socket that is not the
// user's alone is refused before connecting, and the start runs as the
// program, without the channel.
TEST_F(SingleInstanceTest, AFolderOrSocketNotTheUsersAloneGetsNothing) {
  struct Case {
    const char* what;
    // make changes modes or owners after the listener exists, so the later start meets a socket
    // that is already there.
    std::function<void(const QByteArray& folder, const QByteArray& socket)> make;
    bool needsRoot;
  };
  const Case cases[] = {
      {"a folder others can write to", [](auto& folder, auto&) { ::chmod(folder, 0777); }, false},
      {"a folder the group can write to", [](auto& folder, auto&) { ::chmod(folder, 0770); },
       false},
      {"a socket others can write to", [](auto&, auto& socket) { ::chmod(socket, 0666); }, false},
      {"a folder of another user",
       [](auto& folder, auto&) { EXPECT_EQ(::chown(folder, 65534, 65534), 0); }, true},
      {"a socket of another user",
       [](auto&, auto& socket) { EXPECT_EQ(::chown(socket, 65534, 65534), 0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The chown cases need root and are skipped otherwise.
    if (c.needsRoot && getuid() != 0) continue;
    QTemporaryDir root;
    QString folder = root.filePath("f");
    ASSERT_TRUE(QDir().mkdir(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    QString path = folder + "/pravik.socket";
    QLocalServer planted;
    planted.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(planted.listen(path));
    c.make(QFile::encodeName(folder), QFile::encodeName(path));

    SingleInstance later(path);
    QString error;
    // The start returns primary without listening and fills error, so the token in the URL is
    // never sent.
    EXPECT_EQ(later.start({"pravik", "macpravik://auth?access_token=t"}, &error),
              SingleInstance::Role::primary);
    EXPECT_FALSE(later.isListening());
    EXPECT_TRUE(error.contains("not handing over")) << error.toStdString();
    // No pending connection on the planted server proves the start refused before connecting.
    EXPECT_FALSE(planted.waitForNewConnection(200)) << "the start connected";
  }
}

TEST_F(SingleInstanceTest, ClientsThatSendNothingAreDroppedAndOnlyAFewWait) {
  SingleInstance running(socketPath());
  ASSERT_EQ(running.start({"pravik"}), SingleInstance::Role::primary);
  std::vector<std::unique_ptr<QLocalSocket>> idle;
  for (int i = 0; i < 30; ++i) {
    idle.push_back(std::make_unique<QLocalSocket>());
    idle.back()->connectToServer(socketPath());
    ASSERT_TRUE(idle.back()->waitForConnected(1000));
    // Spinning between connects lets the server accept the clients in order, so "newest" is well
    // defined.
    test::spin(5);
  }
  auto dropped = [&] {
    return std::count_if(idle.begin(), idle.end(), [](const auto& socket) {
      return socket->state() == QLocalSocket::UnconnectedState;
    });
  };
  test::spin(300);
  // All but kMaximumWaitingClients idle clients must already be dropped.
  EXPECT_GE(dropped(), 30 - static_cast<long>(SingleInstance::kMaximumWaitingClients));
  EXPECT_LT(dropped(), 30) << "the newest may wait their turn";

  auto later = startLater(socketPath(), {"pravik"});
  EXPECT_EQ(waitFor(later), SingleInstance::Role::handedOver);
  // The ones left waiting are dropped after kIdleClientMilliseconds; 3000 ms is slack.
  EXPECT_TRUE(test::waitUntil([&] { return dropped() == 30; },
                              SingleInstance::kIdleClientMilliseconds + 3000));
}

// Without XDG_RUNTIME_DIR the socket falls back to a per-uid folder under the temp path.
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
