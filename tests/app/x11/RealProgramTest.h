#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/WidgetApplication.h"
#include "support/ShellOutput.h"
#include "support/qt/EventLoop.h"

namespace pv::test {

// The real program, started as a user would, in a home of its own.
class RealProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY")) ensureDisplayApplication();
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath("runtime");
    QFile::setPermissions(home.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_DOCUMENTS_DIR", home.filePath("Documents"));
    environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
  }

  void TearDown() override {
    for (QProcess* process : started) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(3000);
      }
      delete process;
    }
  }

  // Its error output is forwarded unless `readErrors`, which keeps it for
  // readAllStandardError.
  QProcess* start(const QStringList& arguments, bool readErrors = false) {
    auto* process = new QProcess;
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(readErrors ? QProcess::SeparateChannels
                                              : QProcess::ForwardedErrorChannel);
    if (inChild) process->setChildProcessModifier(inChild);
    process->start(PV_PRAVIK_PATH, arguments);
    started.push_back(process);
    EXPECT_TRUE(process->waitForStarted(5000));
    return process;
  }

  // The visible popover window of the process, or empty. The tray icon's
  // window has the same name; it is the small one.
  static std::string popoverOf(QProcess* process) {
    return shellOutput("for w in $(xdotool search --onlyvisible --pid " +
                       std::to_string(process->processId()) +
                       " --name '^Pravik$' 2>/dev/null); do "
                       "eval $(xdotool getwindowgeometry --shell $w); "
                       "[ \"$WIDTH\" -ge 100 ] && echo $w && break; done");
  }

  static bool waitFinished(QProcess* process, int ms) {
    return waitUntil([&] { return process->state() == QProcess::NotRunning; }, ms);
  }

  QTemporaryDir home;
  QProcessEnvironment environment;
  // Runs in each started process before the program does (async-signal-safe
  // calls only).
  std::function<void()> inChild;
  std::vector<QProcess*> started;
};

}  // namespace pv::test
