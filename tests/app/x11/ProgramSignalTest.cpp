#include <gtest/gtest.h>

#include <signal.h>

#include <QFile>
#include <QProcess>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/x11/RealProgramTest.h"
#include "support/ShellOutput.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

// The real program ended by a signal, as a logout, a service stop or a
// closed terminal ends it.
class ProgramSignalTest : public test::RealProgramTest {
 protected:
  // Up once its hidden pages run, their processes its children, and its
  // socket there.
  bool upAndRunning(QProcess* program) {
    return test::waitUntil(
        [&] {
          return QFile::exists(home.filePath("runtime/pravik.socket")) &&
                 !test::shellOutput("pgrep -P " + std::to_string(program->processId())).empty();
        },
        15000);
  }

  static void send(QProcess* program, int signal) {
    ASSERT_EQ(::kill(static_cast<pid_t>(program->processId()), signal), 0);
  }
};

// A signal ends it as Quit does: status 0, the single-instance socket gone.
// One its starter ignored (nohup) it ignores too.
TEST_F(ProgramSignalTest, TermIntAndHupEndItAsQuitDoes) {
  struct Case {
    int signal;
    bool ignoredByStarter;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignoredByStarter ? ", ignored" : ""));
    // Whatever this process's own starter left.
    inChild = [c] { ::signal(c.signal, c.ignoredByStarter ? SIG_IGN : SIG_DFL); };
    QProcess* program = start({"--launchedAtLogin"});
    ASSERT_TRUE(upAndRunning(program));
    send(program, c.signal);
    if (c.ignoredByStarter) {
      EXPECT_FALSE(waitFinished(program, 1500)) << "an ignored signal ended it";
      send(program, SIGTERM);
    }
    ASSERT_TRUE(waitFinished(program, 10000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(home.filePath("runtime/pravik.socket")));
  }
}

}  // namespace
}  // namespace pv
