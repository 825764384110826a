#include "platform/linux/QtMainQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <string>
#include <thread>
#include <vector>

namespace pv {
namespace {

class QtMainQueueTest : public ::testing::Test {
 protected:
  // Runs the event loop until `done` holds or five seconds pass.
  void runUntil(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
  }

  int argc = 1;
  char name[8] = "test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  QtMainQueue queue;
};

TEST_F(QtMainQueueTest, RunsPostedTasksInOrderOnTheEventLoop) {
  std::vector<std::string> ran;
  queue.post([&] { ran.push_back("a"); });
  queue.postAfter(0.05, [&] { ran.push_back("late"); });
  queue.post([&] {
    ran.push_back("b");
    queue.post([&] { ran.push_back("c"); });
  });
  EXPECT_TRUE(ran.empty());  // nothing runs inside post
  runUntil([&] { return ran.size() == 4; });
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "late"}));
}

TEST_F(QtMainQueueTest, DelayedTaskWaitsItsTime) {
  QElapsedTimer elapsed;
  elapsed.start();
  qint64 ranAt = -1;
  queue.postAfter(0.2, [&] { ranAt = elapsed.elapsed(); });
  runUntil([&] { return ranAt >= 0; });
  EXPECT_GE(ranAt, 195);
  EXPECT_LT(ranAt, 2000);
}

TEST_F(QtMainQueueTest, TasksFromAnotherThreadRunOnTheMainThread) {
  EXPECT_TRUE(queue.isMainThread());
  bool otherSawMain = true;
  int onMain = 0;
  std::thread other([&] {
    otherSawMain = queue.isMainThread();
    queue.post([&] { onMain += queue.isMainThread(); });
    queue.postAfter(0.01, [&] { onMain += queue.isMainThread(); });
  });
  other.join();
  runUntil([&] { return onMain == 2; });
  EXPECT_FALSE(otherSawMain);
  EXPECT_EQ(onMain, 2);
}

TEST_F(QtMainQueueTest, PendingTasksAreDroppedWithTheQueue) {
  bool ran = false;
  {
    QtMainQueue shortLived;
    shortLived.post([&] { ran = true; });
    shortLived.postAfter(0.01, [&] { ran = true; });
  }
  QTimer::singleShot(50, [] {});
  bool waited = false;
  QTimer::singleShot(60, [&] { waited = true; });
  runUntil([&] { return waited; });
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace pv
