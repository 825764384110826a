#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/x11/RealProgramTest.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

// What another local user meets of the real program: its command line, its
// files, and its single-instance socket.
class ProgramLocalUserTest : public test::RealProgramTest {
 protected:
  static constexpr uid_t kOtherUser = 65534;

  void SetUp() override {
    RealProgramTest::SetUp();
    if (IsSkipped()) return;
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  }

  void TearDown() override {
    RealProgramTest::TearDown();
    signIn(std::nullopt);
  }

  // The user the program finds in the session's keyring, which is shared:
  // no other test may find it there afterwards.
  static void signIn(const std::optional<std::string>& uid) {
    QProcess tool;
    QStringList item{"service", "com.sample.tesk.NewPravikMac", "account", "uid"};
    tool.start("secret-tool",
               uid ? QStringList{"store", "--label=uid"} + item : QStringList{"clear"} + item);
    tool.waitForStarted(5000);
    if (uid) {
      tool.write(uid->c_str());
      tool.closeWriteChannel();
    }
    tool.waitForFinished(10000);
  }

  static std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // What ps shows of the process: its arguments as the kernel holds them.
  static std::string commandLine(qint64 pid) {
    return readAll("/proc/" + std::to_string(pid) + "/cmdline");
  }

  static int openDescriptors(qint64 pid) {
    int count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
      ++count;
    }
    return count;
  }

  static mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
  }

  bool waitForSocket() {
    return test::waitUntil([&] { return QFile::exists(home.filePath("runtime/pravik.socket")); },
                           15000);
  }

  // A callback as the browser hands it over, tokens and all.
  static QString callback() {
    return QStringLiteral(
        "macpravik://auth?uid=u1&email=a%40b.c&access_token=SECRET-ACCESS&"
        "refresh_token=SECRET-REFRESH&workspace_id=w1");
  }
};

// Another user, listening on a socket of its own at `socketPath` and
// answering "ok" as the running program would; what it receives goes to the
// returned pipe. The folder is made first as `folderMode` (the other user's
// own unless it exists already).
struct PlantedListener {
  pid_t pid = -1;
  int received = -1;

  PlantedListener(const std::string& socketPath, mode_t folderMode) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return;
    std::string folder = fs::path(socketPath).parent_path().string();
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      ::close(pipeEnds[0]);
      ::close(ready[0]);
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      ::mkdir(folder.c_str(), folderMode);
      ::chmod(folder.c_str(), folderMode);
      int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
      if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
      ::chmod(socketPath.c_str(), 0777);
      if (::listen(server, 16) != 0) _exit(5);
      if (::write(ready[1], "r", 1) != 1) _exit(6);
      signal(SIGPIPE, SIG_IGN);
      for (;;) {
        int client = ::accept(server, nullptr, nullptr);
        if (client < 0) continue;
        char buffer[4096];
        pollfd wait{client, POLLIN, 0};
        while (::poll(&wait, 1, 1000) > 0) {
          ssize_t got = ::read(client, buffer, sizeof buffer);
          if (got <= 0) break;
          if (::write(pipeEnds[1], buffer, static_cast<size_t>(got)) < 0) _exit(7);
          if (std::memchr(buffer, '\n', static_cast<size_t>(got))) break;
        }
        [[maybe_unused]] ssize_t answered = ::write(client, "ok\n", 3);
        ::close(client);
      }
    }
    ::close(pipeEnds[1]);
    ::close(ready[1]);
    received = pipeEnds[0];
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) pid = -1;
    ::close(ready[0]);
  }

  ~PlantedListener() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (received >= 0) ::close(received);
  }

  std::string takeReceived() {
    std::string out;
    ::fcntl(received, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(received, buffer, sizeof buffer)) > 0) out.append(buffer, got);
    return out;
  }
};

// With XDG_RUNTIME_DIR unset the socket lives in a folder under /tmp, where
// anyone may make it first. A start refuses a folder or socket that is not
// the user's alone, says so, and runs as the program with the callback.
TEST_F(ProgramLocalUserTest, ASocketPlantedByAnotherUserGetsNothing) {
  struct Case {
    const char* what;
    mode_t folderMode;
    bool folderOfOurs;
    bool closeFolderAfterwards;
  } cases[] = {
      {"the folder is the other user's", 0755, false, false},
      {"the folder is ours but anyone may write to it", 01777, true, false},
      {"the folder is ours alone but the socket is the other user's", 0777, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A /tmp of its own, which every user may write to.
    QTemporaryDir shared(QDir::tempPath() + "/pravik-shared-XXXXXX");
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    std::string folder = shared.filePath(QStringLiteral("pravik-%1").arg(getuid())).toStdString();
    if (c.folderOfOurs) {
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
      ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    }
    PlantedListener listener(folder + "/pravik.socket", c.folderMode);
    ASSERT_GT(listener.pid, 0) << "the other user could not listen";
    if (c.closeFolderAfterwards) {
      ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    }

    QProcessEnvironment saved = environment;
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", shared.path());
    QProcess* program = start({"--launchedAtLogin", callback()}, true);
    environment = saved;
    QByteArray errors;
    bool said = test::waitUntil(
        [&] {
          errors += program->readAllStandardError();
          return errors.contains("not the user's own") || program->state() != QProcess::Running;
        },
        15000);
    EXPECT_TRUE(said) << "no word on the refused socket";
    test::spin(1500);
    EXPECT_EQ(program->state(), QProcess::Running) << "it handed over and ended";
    errors += program->readAllStandardError();
    EXPECT_TRUE(errors.contains("not the user's own or others can write to it; not handing over"))
        << errors.toStdString();
    std::string stolen = listener.takeReceived();
    EXPECT_EQ(stolen, "") << "the other user received the start";
    program->kill();
    program->waitForFinished(3000);
  }
}

// The URL's tokens leave the process's command line before it does
// anything: a running program started by a callback never shows them, and a
// later start that hands its callback over has dropped them by the time it
// connects.
TEST_F(ProgramLocalUserTest, ACallbacksTokensAreNotInTheCommandLine) {
  QLocalServer running;
  ASSERT_TRUE(running.listen(home.filePath("runtime/pravik.socket")));
  ::chmod(QFile::encodeName(running.fullServerName()).constData(), 0600);
  std::string senderCommandLine;
  QByteArray message;
  QObject::connect(&running, &QLocalServer::newConnection, [&] {
    QLocalSocket* client = running.nextPendingConnection();
    ucred peer{};
    socklen_t length = sizeof peer;
    ::getsockopt(static_cast<int>(client->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                 &length);
    senderCommandLine = commandLine(peer.pid);
    QObject::connect(client, &QLocalSocket::readyRead, [&message, client] {
      message += client->readAll();
      if (message.contains('\n')) {
        client->write("ok\n");
        client->flush();
      }
    });
  });
  QProcess* later = start({callback()});
  ASSERT_TRUE(waitFinished(later, 15000));
  EXPECT_EQ(later->exitCode(), 0);
  EXPECT_TRUE(message.contains("SECRET-ACCESS")) << "the URL did not reach the running program";
  EXPECT_FALSE(senderCommandLine.empty());
  EXPECT_EQ(senderCommandLine.find("SECRET"), std::string::npos) << senderCommandLine;
  running.close();

  // Refused, as no sign-in was started: the tokens are still not shown.
  QProcess* program = start({"--launchedAtLogin", callback()});
  ASSERT_TRUE(waitForSocket());
  std::string shown = commandLine(program->processId());
  EXPECT_NE(shown.find("--launchedAtLogin"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("SECRET"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("macpravik"), std::string::npos) << shown;
}

// The store holds note text and the handler entry is run by the desktop:
// neither can be read or redirected by another user.
TEST_F(ProgramLocalUserTest, ItsStoreIsPrivateAndAPlantedLinkIsNotFollowed) {
  // A store from before, readable by all, as the umask made it.
  QDir(home.path()).mkpath("Documents");
  QString store = home.filePath("Documents/myRealm.realm");
  for (const QString& file : {store, store + "-wal"}) {
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
  }
  // A link where the handler entry used to be written first.
  QDir(home.path()).mkpath("data/applications");
  fs::path victim = home.filePath("victim").toStdString();
  std::ofstream(victim) << "the user's own file\n";
  fs::create_symlink(
      victim, home.filePath("data/applications/pravik-url-handler.desktop.tmp").toStdString());

  // The popover of a signed-in user counts the notes in the store.
  signIn("local-user");
  start({});
  ASSERT_TRUE(waitForSocket());
  QString entry = home.filePath("data/applications/pravik-url-handler.desktop");
  ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(entry) && QFile::exists(store + "-shm"); },
                              15000));
  for (const QString& file : {store, store + "-wal", store + "-shm"}) {
    EXPECT_EQ(modeOf(file), 0600u) << file.toStdString();
  }
  EXPECT_EQ(readAll(victim), "the user's own file\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry.toStdString())));
}

// Clients that connect and never write are let go, and only a few are held
// at once: a flood of them neither fills the program's descriptors nor keeps
// a later start out.
TEST_F(ProgramLocalUserTest, IdleSocketClientsAreDroppedAndCapped) {
  QProcess* program = start({"--launchedAtLogin"});
  ASSERT_TRUE(waitForSocket());
  // The hidden pages settle first.
  test::spin(3000);
  int before = openDescriptors(program->processId());

  std::string path = home.filePath("runtime/pravik.socket").toStdString();
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      idle.push_back(fd);
    } else {
      ::close(fd);
    }
    // Room for the program to take them as they come.
    if (i % 20 == 19) test::spin(20);
  }
  ASSERT_GT(idle.size(), 100u);
  test::spin(1000);
  int during = openDescriptors(program->processId());
  EXPECT_LT(during, before + 40) << "before " << before << ", with " << idle.size() << " idle";

  QProcess* later = start({});
  ASSERT_TRUE(waitFinished(later, 15000));
  EXPECT_EQ(later->exitCode(), 0) << "the later start was kept out";

  // All of them hung up on once their time is over.
  auto hungUp = [&] {
    for (int fd : idle) {
      char byte;
      if (::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) != 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(test::waitUntil(hungUp, 8000)) << "idle clients are still held";
  for (int fd : idle) ::close(fd);
  EXPECT_EQ(program->state(), QProcess::Running);
}

}  // namespace
}  // namespace pv
