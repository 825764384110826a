/*
 * Runs the built program as a separate process, through RealProgramTest, in a temporary home with
 * its own XDG directories, and checks only what shows from outside: the popover window found by
 * xdotool, the exit status, the runtime socket, the autostart file and the printed output.
 * Keyboard input goes through xdotool and relies on the gear having the focus when the popover
 * opens, so a count of Tabs reaches each control. Several tests start a second program and expect
 * it to exit with status 0 while the first, whose socket exists, keeps running and shows its
 * popover. Every process started is killed if still running and deleted in the fixture's TearDown.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <cstdlib>
#include <string>

#include "app/x11/RealProgramTest.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

// The real program, started as a user would, in a home of its own.
class ProgramTest : public test::RealProgramTest {
 protected:
  // Opens the settings menu with the keyboard (the gear has the focus when
  // the popover opens) and picks "Quit".
  static void quitFromMenu(const std::string& window) {
    // The `;` joins let the chain go on even if activation fails, with its errors dropped, so only
    // the last xdotool decides the status; the sleeps give the popover and then the menu time to
    // respond.
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + window +
                           " 2>/dev/null; "
                           "sleep 0.3; xdotool key space; sleep 0.5; xdotool key Down Return")
                              .c_str()),
              0);
  }
};

TEST_F(ProgramTest, APlainStartShowsThePopoverAndQuitEndsWithStatusZero) {
  QProcess* program = start({});
  // popoverOf stays empty until a visible window of this process, named Pravik and at least 100
  // wide, exists, so this wait also covers start-up.
  ASSERT_TRUE(test::waitUntil([&] { return !popoverOf(program).empty(); }, 10000)) << "no popover";
  std::string window = popoverOf(program);
  quitFromMenu(window);
  ASSERT_TRUE(waitFinished(program, 5000)) << "Quit did not end the program";
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program->exitCode(), 0);
  EXPECT_FALSE(QFile::exists(home.filePath("runtime/pravik.socket")))
      << "the socket goes with the program";
}

TEST_F(ProgramTest, TheStartAtLoginSwitchWritesAndRemovesTheAutostartEntry) {
  QProcess* program = start({});
  ASSERT_TRUE(test::waitUntil([&] { return !popoverOf(program).empty(); }, 10000));
  // The path lies under XDG_CONFIG_HOME, which SetUp points into the temporary home, so the user's
  // real autostart folder is never touched.
  QString entry = home.filePath("config/autostart/com.ovrin.Pravik.LoginItem.desktop");
  // The gear has the focus; the switch is next.
  std::string window = popoverOf(program);
  ASSERT_EQ(std::system(("xdotool windowactivate --sync " + window +
                         " 2>/dev/null; sleep 0.3; xdotool key Tab space")
                            .c_str()),
            0);
  ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(entry); }, 5000)) << "no entry written";
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(file.readAll());
  // The Exec line quotes the binary path and passes --launchedAtLogin, the start that shows
  // nothing, as the next test checks.
  EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"%1\" --launchedAtLogin\n").arg(PV_PRAVIK_PATH)))
      << text.toStdString();

  // The switch keeps the focus, so a second space turns it off without activating the window
  // again.
  ASSERT_EQ(std::system("xdotool key space"), 0);
  EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(entry); }, 5000)) << "entry kept";
}

TEST_F(ProgramTest, ALaunchAtLoginStaysClosedAndALaterStartHandsOver) {
  QProcess* program = start({"--launchedAtLogin"});
  // A launch at login shows no popover, so the socket is the sign that start-up is done.
  ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(home.filePath("runtime/pravik.socket")); },
                              10000));
  // Waiting 1.5 s gives a late popover time to appear before its absence is checked.
  test::spin(1500);
  EXPECT_TRUE(popoverOf(program).empty()) << "a launch at login shows nothing";
  EXPECT_EQ(program->state(), QProcess::Running);

  QProcess* later = start({});
  ASSERT_TRUE(waitFinished(later, 10000)) << "the later start kept running";
  EXPECT_EQ(later->exitCode(), 0);
  EXPECT_TRUE(test::waitUntil([&] { return !popoverOf(program).empty(); }, 5000))
      << "the running program did not show its popover";

  // A callback URL is handed over too, and the later start ends.
  QProcess* callback = start({"macpravik://auth?uid=none"});
  ASSERT_TRUE(waitFinished(callback, 10000));
  EXPECT_EQ(callback->exitCode(), 0);
  EXPECT_EQ(program->state(), QProcess::Running);
}

TEST_F(ProgramTest, AStartWithACallbackURLAndNoProgramRunningBecomesTheProgram) {
  // With no program running, the start carrying a URL becomes the program itself: its socket
  // appears, it keeps running, and a later plain start then hands over to it.
  QProcess* program = start({"--launchedAtLogin", "macpravik://auth?uid=none"});
  ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(home.filePath("runtime/pravik.socket")); },
                              10000));
  test::spin(500);
  EXPECT_EQ(program->state(), QProcess::Running);
  QProcess* later = start({});
  ASSERT_TRUE(waitFinished(later, 10000));
  EXPECT_EQ(later->exitCode(), 0);
  EXPECT_TRUE(test::waitUntil([&] { return !popoverOf(program).empty(); }, 5000));
}

// Signed in from the keychain on a display without XTEST: the sync starts as
// anywhere (its requests are logged before they are sent), only the paste
// stops, with its one line.
TEST_F(ProgramTest, OnADisplayWithoutXTestOnlyThePasteStops) {
  const char* display = std::getenv("PV_TEST_DISPLAY_WITHOUT_XTEST");
  // The variable is set only by the test session script; without it the test is skipped rather
  // than failed.
  if (!display) GTEST_SKIP() << "needs the display without XTEST of scripts/with-test-session";
  const std::string item = "service com.sample.tesk.NewPravikMac account uid";
  // The session's keyring is shared: no other test may find this user.
  struct Forget {
    // The destructor runs when the scope ends, even after a failed ASSERT returns early, so the
    // keyring item is cleared on every path.
    std::string item;
    ~Forget() { test::shellOutput("secret-tool clear " + item); }
  } forget{item};
  ASSERT_EQ(
      std::system(("printf no-xtest-user | secret-tool store --label=pravik " + item).c_str()), 0);
  // Only this copy of the environment changes, so only the program started here sees the display
  // without XTEST.
  environment.insert("DISPLAY", display);
  QProcess* program = start({"--launchedAtLogin"});
  std::string printed;
  bool synced = test::waitUntil(
      [&] {
        // readAllStandardOutput drains the buffer, so output is collected across polls until both
        // requests have been printed.
        printed += program->readAllStandardOutput().toStdString();
        return printed.find("multiple_memberships") != std::string::npos &&
               printed.find("/abbrs") != std::string::npos;
      },
      15000);
  EXPECT_TRUE(synced) << printed;
  size_t line = printed.find("Cannot paste");
  EXPECT_NE(line, std::string::npos) << printed;
  // find equal to rfind means the line was printed exactly once; when it is missing, the check
  // above fails.
  EXPECT_EQ(line, printed.rfind("Cannot paste")) << printed;
  EXPECT_EQ(program->state(), QProcess::Running);
}

TEST_F(ProgramTest, WithoutATrayHostItSaysSoAndALaterStartOpensThePopover) {
  // On a display of its own, with no tray host on it.
  QFile script(home.filePath("no-tray.sh"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(R"(
    "$PRAVIK" --launchedAtLogin > "$HOME/out" 2>&1 &
    first=$!
    sleep 2
    "$PRAVIK"
    echo "later=$?"
    sleep 1
    for w in $(xdotool search --onlyvisible --name '^Pravik$'); do
      eval $(xdotool getwindowgeometry --shell $w)
      [ "$WIDTH" -ge 100 ] && echo shown
    done
    kill $first
  )");
  script.close();
  // PRAVIK is added only to this copy, for the script to name the binary on the nested display.
  QProcess session;
  QProcessEnvironment nested = environment;
  nested.insert("PRAVIK", PV_PRAVIK_PATH);
  session.setProcessEnvironment(nested);
  // -a takes a free display number, so the nested server cannot clash with the session's display.
  session.start("xvfb-run", {"-a", "-s", "-screen 0 800x600x24 -nolisten tcp", "sh",
                             home.filePath("no-tray.sh")});
  ASSERT_TRUE(session.waitForStarted(5000));
  // The 30 s limit bounds the whole script, its sleeps included.
  ASSERT_TRUE(waitFinished(&session, 30000));
  std::string result = session.readAllStandardOutput().toStdString();
  EXPECT_NE(result.find("later=0"), std::string::npos) << result;
  EXPECT_NE(result.find("shown"), std::string::npos) << result;
  QFile out(home.filePath("out"));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  std::string printed = out.readAll().toStdString();
  // The first program wrote this message into the out file, which the script redirected.
  EXPECT_NE(printed.find("No system tray is available"), std::string::npos) << printed;
}

}  // namespace
}  // namespace pv
