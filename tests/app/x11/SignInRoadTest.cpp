// The sign-in road with the real program: "Login" in the popover opens the
// bridge in the browser, the browser opens the callback URL with xdg-open,
// the desktop entry the program registered starts a second program, which
// hands the URL to the running one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "app/WidgetApplication.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

constexpr const char* kService = "com.sample.tesk.NewPravikMac";
const char* const kItems[] = {"uid", "email", "accessToken", "refreshToken", "workspaceID"};

std::string output(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(10000);
  return process.readAllStandardOutput().trimmed().toStdString();
}

// The program's item in the session's keyring, or empty.
std::string keychainItem(const char* key) {
  return output("secret-tool", {"lookup", "service", kService, "account", key});
}

class SignInRoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY")) test::ensureDisplayApplication();
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    ASSERT_TRUE(home.isValid());
    clearKeychain();
    QDir(home.path()).mkpath("runtime");
    QFile::setPermissions(home.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The stand-in browser answers the bridge as the web application does.
    QFile browser(home.filePath("browser.sh"));
    ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
    browser.write(
        "#!/bin/sh\n"
        "echo \"$1\" >> \"$HOME/browser.log\"\n"
        "case \"$1\" in *'/auth/bridge?p=mac') exec xdg-open "
        "'macpravik://auth?uid=road-user&email=r%40example.com&access_token=road-token"
        "&refresh_token=road-refresh&workspace_id=w1' ;; esac\n");
    browser.close();
    browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_DOCUMENTS_DIR", home.filePath("Documents"));
    environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    environment.insert("BROWSER", home.filePath("browser.sh"));
  }

  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(3000);
    }
    clearKeychain();
  }

  // The session's keyring is shared: no other test may find this user.
  static void clearKeychain() {
    for (const char* key : kItems)
      output("secret-tool", {"clear", "service", kService, "account", key});
  }

  std::string popover() {
    QProcess search;
    search.setProcessEnvironment(environment);
    search.start("sh", {"-c", "for w in $(xdotool search --onlyvisible --pid " +
                                  QString::number(program.processId()) +
                                  " --name '^Pravik$' 2>/dev/null); do "
                                  "eval $(xdotool getwindowgeometry --shell $w); "
                                  "[ \"$WIDTH\" -ge 100 ] && echo $w && break; done"});
    search.waitForFinished(5000);
    return search.readAllStandardOutput().trimmed().toStdString();
  }

  int xdgOpen(const QString& url) {
    QProcess open;
    open.setProcessEnvironment(environment);
    open.start("xdg-open", {url});
    open.waitForFinished(15000);
    return open.exitCode();
  }

  QTemporaryDir home;
  QProcessEnvironment environment;
  QProcess program;
};

TEST_F(SignInRoadTest, LoginInThePopoverSignsInThroughTheBrowserAndXdgOpen) {
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(PV_PRAVIK_PATH, {});
  ASSERT_TRUE(program.waitForStarted(5000));
  ASSERT_TRUE(test::waitUntil([&] { return !popover().empty(); }, 15000)) << "no popover";
  QString entry = home.filePath("data/applications/pravik-url-handler.desktop");
  ASSERT_TRUE(QFile::exists(entry)) << "the program registered no URL handler";

  // A callback no sign-in of the program asked for changes nothing.
  EXPECT_EQ(xdgOpen("macpravik://auth?uid=intruder&email=e&access_token=t&refresh_token=r"
                    "&workspace_id=w"),
            0);
  test::spin(2000);
  EXPECT_EQ(keychainItem("uid"), "");

  // "Login" is two tabs from the gear, which has the focus.
  std::string window = popover();
  ASSERT_EQ(std::system(("xdotool windowactivate --sync " + window +
                         " 2>/dev/null; sleep 0.3; xdotool key Tab Tab space")
                            .c_str()),
            0);
  ASSERT_TRUE(test::waitUntil([&] { return keychainItem("uid") == "road-user"; }, 15000))
      << "the callback was not taken";
  EXPECT_EQ(keychainItem("email"), "r@example.com");
  // The access token is left out: the sync that follows replaces it with the
  // one of any backend that answers at the development address.
  EXPECT_EQ(keychainItem("refreshToken"), "road-refresh");
  EXPECT_EQ(keychainItem("workspaceID"), "w1");

  QFile log(home.filePath("browser.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  QString opened = QString::fromUtf8(log.readAll().trimmed());
  EXPECT_TRUE(opened.endsWith("/auth/bridge?p=mac") && !opened.contains('\n'))
      << opened.toStdString();
  EXPECT_EQ(program.state(), QProcess::Running);
}

}  // namespace
}  // namespace pv
