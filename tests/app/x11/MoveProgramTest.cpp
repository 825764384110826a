/*
 * Installs the built program with cmake into a temporary folder whose name has a space and letters
 * beyond ASCII. It then starts the program as a separate process with its own HOME, XDG folders
 * and runtime folder. The move-to-Applications alert is found and answered with xdotool. The tests
 * cover accepting, declining, a copy that cannot execute, and a move blocked by a file. They check
 * processes found through /proc, the files left behind, the single-instance socket and the saved
 * defaults. Every QProcess from start() is tracked in started, and TearDown kills and deletes it
 * along with any moved copy.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/WidgetApplication.h"
#include "support/ShellOutput.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A missing file gives an empty string, which the callers' find
// checks treat as not found.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A process of this user whose program is the file, or none.
std::optional<pid_t> processOf(const fs::path& program) {
  std::error_code error;
  // If /proc cannot be opened the loop is empty and the result is nullopt. Entries whose exe link
  // cannot be read are skipped, and the first match's folder name is the pid.
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::error_code unreadable;
    fs::path exe = fs::read_symlink(entry.path() / "exe", unreadable);
    if (!unreadable && exe == program) return std::stoi(entry.path().filename().string());
  }
  return std::nullopt;
}

// The installed program, unpacked into a folder whose name has a space and
// letters beyond ASCII, started as a user would with a home of its own.
class MoveProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY")) test::ensureDisplayApplication();
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    ASSERT_TRUE(root.isValid());
    base = fs::path(root.path().toStdString());
    home = base / "home";
    fs::create_directories(home);
    fs::create_directories(base / "runtime");
    // The runtime folder is owner-only and holds the single-instance socket the tests probe.
    fs::permissions(base / "runtime", fs::perms::owner_all);
    // bundle is where cmake installs. moved is where an accepted move is expected to put the
    // program, under the test's own HOME.
    bundle = base / "Down loads" / "Pravik Ünï";
    moved = home / "Applications" / "Pravik Ünï";

    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // cmake --install with --prefix lays out bin and resources under bundle. Its output is merged
    // so a failure can report it, and up to 60 s is allowed.
    install.start(PV_CMAKE_COMMAND,
                  {"--install", PV_BUILD_DIR, "--prefix", QFile::decodeName(bundle.c_str())});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    ASSERT_TRUE(fs::is_regular_file(bundle / "bin" / "pravik"));

    // Starting from the system environment keeps DISPLAY, while every per-user location points
    // inside base.
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QFile::decodeName(home.c_str()));
    environment.insert("XDG_CONFIG_HOME", QFile::decodeName((base / "config").c_str()));
    environment.insert("XDG_DATA_HOME", QFile::decodeName((base / "data").c_str()));
    environment.insert("XDG_DOCUMENTS_DIR", QFile::decodeName((home / "Documents").c_str()));
    environment.insert("XDG_RUNTIME_DIR", QFile::decodeName((base / "runtime").c_str()));
  }

  void TearDown() override {
    // The moved copy is not a QProcess of the test, so it is found by its executable path and sent
    // SIGTERM. Up to 5000 ms is allowed for it to go.
    if (auto copy = processOf(moved / "bin" / "pravik")) {
      kill(*copy, SIGTERM);
      test::waitUntil([&] { return !processOf(moved / "bin" / "pravik"); }, 5000);
    }
    // Any child still running is killed and waited on for up to 3000 ms before its QProcess is
    // deleted.
    for (QProcess* process : started) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(3000);
      }
      delete process;
    }
  }

  QProcess* start(const fs::path& program, const QStringList& arguments = {}) {
    auto* process = new QProcess;
    process->setProcessEnvironment(environment);
    // Forwarded channels pass the program's output straight to the test's own, so nothing needs
    // reading.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QFile::decodeName(program.c_str()), arguments);
    started.push_back(process);
    // A failed start is only an expectation here, and the process is already tracked for TearDown
    // either way.
    EXPECT_TRUE(process->waitForStarted(5000));
    return process;
  }

  // The alert's window (its title begins so) once it is up, or empty.
  static std::string alertOf(QProcess* process, int ms,
                             const std::string& title = "Move to Applications") {
    std::string window;
    test::waitUntil(
        [&] {
          // The ^ anchors the name pattern, so only a visible window of this pid whose title
          // begins with the given text is taken, and head keeps the first id. An empty result
          // keeps the poll going until ms runs out.
          window = test::shellOutput("xdotool search --all --onlyvisible --pid " +
                                     std::to_string(process->processId()) + " --name '^" + title +
                                     "' 2>/dev/null"
                                     " | head -1");
          return !window.empty();
        },
        ms);
    return window;
  }

  static void press(const std::string& window, const std::string& key) {
    // windowactivate --sync waits until the alert is active so the key lands on it. Its output is
    // discarded.
    test::shellOutput("xdotool windowactivate --sync " + window + " >/dev/null 2>&1; xdotool key " +
                      key);
  }

  static bool waitFinished(QProcess* process, int ms) {
    return test::waitUntil([&] { return process->state() == QProcess::NotRunning; }, ms);
  }

  QTemporaryDir root;
  fs::path base, home, bundle, moved;
  QProcessEnvironment environment;
  std::vector<QProcess*> started;
};

TEST_F(MoveProgramTest, AcceptingStartsTheMovedCopyAndEndsTheFirst) {
  // An autostart entry pointing into the bundle is written first, so the last check can show the
  // move rewrote its Exec path.
  fs::path autostart = base / "config" / "autostart" / "com.ovrin.Pravik.LoginItem.desktop";
  fs::create_directories(autostart.parent_path());
  std::ofstream(autostart) << "[Desktop Entry]\nType=Application\nExec=\""
                           << (bundle / "bin" / "pravik").string() << "\" --launchedAtLogin\n";

  QProcess* first = start(bundle / "bin" / "pravik");
  std::string alert = alertOf(first, 20000);
  ASSERT_FALSE(alert.empty()) << "no offer";
  press(alert, "Return");

  // Accepting must end the first process by itself with exit code 0, remove the bundle and leave a
  // full copy at moved.
  ASSERT_TRUE(waitFinished(first, 20000)) << "the first process did not end";
  EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first->exitCode(), 0);
  EXPECT_FALSE(fs::exists(bundle));
  ASSERT_TRUE(fs::is_regular_file(moved / "bin" / "pravik"));
  EXPECT_TRUE(fs::is_regular_file(moved / "resources" / "pravik-bundle"));

  std::optional<pid_t> copy;
  // The copy is started by the first process, so it is found through /proc by its path for up to
  // 20 s.
  ASSERT_TRUE(test::waitUntil(
      [&] { return (copy = processOf(moved / "bin" / "pravik")).has_value(); }, 20000))
      << "the moved copy is not running";
  // The copy listens on the single-instance socket...
  QString socket = QFile::decodeName((base / "runtime" / "pravik.socket").c_str());
  // Each probe allows 200 ms to connect, and the probing repeats for up to 20 s.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        QLocalSocket probe;
        probe.connectToServer(socket);
        return probe.waitForConnected(200);
      },
      20000))
      << "the moved copy does not listen";
  // ...and a later start hands itself to it there and ends.
  QProcess* later = start(moved / "bin" / "pravik");
  // The later start must exit 0 and leave the same pid running, so it handed over rather than
  // staying on as a second instance.
  ASSERT_TRUE(waitFinished(later, 20000));
  EXPECT_EQ(later->exitCode(), 0);
  EXPECT_EQ(processOf(moved / "bin" / "pravik"), copy);

  EXPECT_EQ(readFile(autostart), "[Desktop Entry]\nType=Application\nExec=\"" +
                                     (moved / "bin" / "pravik").string() +
                                     "\" --launchedAtLogin\n");
}

TEST_F(MoveProgramTest, DecliningKeepsRunningAndTheNextStartDoesNotAsk) {
  QProcess* first = start(bundle / "bin" / "pravik");
  std::string alert = alertOf(first, 20000);
  ASSERT_FALSE(alert.empty()) << "no offer";
  // Escape declines. The refusal must then appear in defaults.json, which is polled for up to 10
  // s.
  press(alert, "Escape");

  fs::path defaults = base / "config" / "pravik" / "defaults.json";
  ASSERT_TRUE(test::waitUntil(
      [&] {
        return readFile(defaults).find("\"MovePromptDismissedThisVersion\": true") !=
               std::string::npos;
      },
      10000))
      << readFile(defaults);
  // The 500 ms wait shows the first process does not end soon after declining.
  test::spin(500);
  EXPECT_EQ(first->state(), QProcess::Running);
  first->terminate();
  ASSERT_TRUE(waitFinished(first, 10000));

  QProcess* second = start(bundle / "bin" / "pravik");
  // The alert is expected never to appear, so 3000 ms is long enough for a check for its absence.
  EXPECT_TRUE(alertOf(second, 3000).empty());
  EXPECT_EQ(second->state(), QProcess::Running);
  EXPECT_TRUE(fs::is_regular_file(bundle / "bin" / "pravik"));
}

// The user's Applications folder on a mount that runs nothing: the copy is
// made but cannot start. The program says so and runs on from its bundle,
// which it keeps: its hidden pages load from there, and later starts reach it.
TEST_F(MoveProgramTest, ACopyThatCannotStartIsReportedAndTheProgramRunsOnFromItsBundle) {
  fs::path applications = home / "Applications";
  fs::create_directories(applications);
  // A tmpfs mounted noexec over Applications lets the copy be written but not run. Mounting needs
  // privilege, and without it the test is skipped.
  if (mount("pv-noexec", applications.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID, "size=512m") != 0)
    GTEST_SKIP() << "cannot mount a noexec folder (needs root): " << std::strerror(errno);
  struct Unmount {
    fs::path at;
    // MNT_DETACH unmounts even with files still open. The guard runs on every way out, failed
    // assertions included.
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{applications};

  QProcess* first = start(bundle / "bin" / "pravik");
  std::string alert = alertOf(first, 20000);
  ASSERT_FALSE(alert.empty()) << "no offer";
  press(alert, "Return");
  // The same process must then show a second alert, titled Move Failed.
  std::string failure = alertOf(first, 20000, "Move Failed");
  ASSERT_FALSE(failure.empty()) << "no failure alert";
  EXPECT_TRUE(fs::is_regular_file(moved / "bin" / "pravik")) << "the copy was made";
  EXPECT_TRUE(fs::is_regular_file(bundle / "bin" / "pravik")) << "the bundle was kept";
  press(failure, "Return");

  // Past the start of its hidden editor, which a lost bundle would end.
  test::spin(4000);
  // After that time the first process still runs from the bundle, and no moved copy was started.
  ASSERT_EQ(first->state(), QProcess::Running);
  EXPECT_FALSE(processOf(moved / "bin" / "pravik"));
  EXPECT_TRUE(fs::is_regular_file(bundle / "resources" / "pravik-bundle"));
  QProcess* later = start(bundle / "bin" / "pravik");
  // A later start from the bundle exiting 0 shows it reached the running first process and handed
  // over.
  ASSERT_TRUE(waitFinished(later, 20000));
  EXPECT_EQ(later->exitCode(), 0) << "the later start was not handed over";
  EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(MoveProgramTest, AFailedMoveSaysWhyAndTheProgramRunsOnFromWhereItIs) {
  // A file where the user's Applications folder would be.
  std::ofstream(home / "Applications") << "not a folder";
  // With a regular file at home/Applications the move cannot make its folder.
  QProcess* first = start(bundle / "bin" / "pravik");
  std::string alert = alertOf(first, 20000);
  ASSERT_FALSE(alert.empty()) << "no offer";
  press(alert, "Return");

  std::string failure = alertOf(first, 10000, "Move Failed");
  ASSERT_FALSE(failure.empty()) << "no failure alert";
  press(failure, "Return");
  test::spin(500);
  EXPECT_EQ(first->state(), QProcess::Running);
  EXPECT_TRUE(fs::is_regular_file(bundle / "bin" / "pravik"));
  // The blocking file must be left as it was.
  EXPECT_EQ(readFile(home / "Applications"), "not a folder");
  // Asked again at the next start: the default is not set.
  EXPECT_EQ(
      readFile(base / "config" / "pravik" / "defaults.json").find("MovePromptDismissedThisVersion"),
      std::string::npos);
}

}  // namespace
}  // namespace pv
