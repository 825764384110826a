/*
 * Checks ObservableValue and Signal delivery using SwitchableQueue, a main queue whose answer to
 * isMainThread the test can flip. On the main thread with nothing waiting, publish delivers to
 * every subscriber at once. A value published off the main thread, or while an earlier delivery is
 * running or queued, waits in the queue. It then arrives in publish order when runPending drains
 * the queue. A subscription ends on cancel or when its DisposeBag is destroyed, and a queued
 * delivery for an ended subscription is dropped.
 */
#include "model/text/Observable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/memory/ManualMainQueue.h"

namespace pv {
namespace {

// A main queue that the test moves off the main thread, to publish from elsewhere.
class SwitchableQueue final : public MainQueue {
 public:
  void post(std::function<void()> task) override { queue.post(std::move(task)); }
  void postAfter(double seconds, std::function<void()> task) override {
    queue.postAfter(seconds, std::move(task));
  }
  // isMainThread reports only onMain, so setting it false sends publish down its off-main path
  // while everything still runs on one thread.
  bool isMainThread() const override { return onMain; }

  // Tasks wait here until the test calls runPending, so a test can check state between publish and
  // delivery.
  ManualMainQueue queue;
  bool onMain = true;
};

class ObservableTest : public ::testing::Test {
 protected:
  // Observables find the queue through services, so it has to be installed before any publish.
  void SetUp() override { services::setMainQueue(&main); }
  void TearDown() override {
    // Runs any deliveries still waiting while this queue is installed, before it is removed and
    // destroyed with the fixture.
    main.queue.runPending();
    services::setMainQueue(nullptr);
  }
  SwitchableQueue main;
};

TEST_F(ObservableTest, ValueGivesCurrentAtOnceThenEveryPublishedValue) {
  ObservableValue<int> value(1);
  std::vector<int> seen;
  // Subscribing delivers the current value 1 at once, before any publish.
  auto subscription = value.subscribe([&](const int& v) { seen.push_back(v); });
  EXPECT_EQ(seen, std::vector<int>{1});
  value.publish(2);
  value.publish(2);
  value.publish(3);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 2, 3}));
  EXPECT_EQ(value.value(), 3);
  // Each delivery above ran synchronously on the main thread, so nothing was queued.
  EXPECT_EQ(main.queue.pendingCount(), 0u);
}

TEST_F(ObservableTest, ChangesOnlyDropsRepeatsPerSubscriber) {
  ObservableValue<bool> value(false);
  std::vector<bool> changes, all;
  auto a = value.subscribeChanges([&](const bool& v) { changes.push_back(v); });
  auto b = value.subscribe([&](const bool& v) { all.push_back(v); });
  // For the changes subscriber: the current false arrives at subscribe, the published false
  // repeats and is dropped, true passes, the second true is dropped, false passes, and the last
  // false is dropped.
  for (bool v : {false, true, true, false, false}) value.publish(v);
  EXPECT_EQ(changes, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(all, (std::vector<bool>{false, false, true, true, false, false}));

  // A late subscriber starts from the current value, not from the others' history.
  std::vector<bool> late;
  // Subscribes while the value is false, so it gets false at once and the published false that
  // follows is a repeat for it.
  auto c = value.subscribeChanges([&](const bool& v) { late.push_back(v); });
  value.publish(false);
  EXPECT_EQ(late, std::vector<bool>{false});
}

TEST_F(ObservableTest, SubscriptionEndsWithItsOwner) {
  ObservableValue<int> value(0);
  Signal signal;
  int values = 0, raises = 0;
  {
    DisposeBag bag;
    bag.add(value.subscribe([&](const int&) { ++values; }));
    bag.add(signal.subscribe([&] { ++raises; }));
    // values is now 2: one for the current 0 at subscribe and one for this publish.
    value.publish(1);
    signal.raise();
  }
  value.publish(2);
  signal.raise();
  EXPECT_EQ(values, 2);
  EXPECT_EQ(raises, 1);

  // Delivers the current 2 at once, making values 3; the moved-to holder stays live, so publish(3)
  // makes 4, and after cancel publish(4) adds nothing.
  Subscription moved = value.subscribe([&](const int&) { ++values; });
  Subscription holder = std::move(moved);
  value.publish(3);
  holder.cancel();
  value.publish(4);
  EXPECT_EQ(values, 4);
}

TEST_F(ObservableTest, SignalReachesOnlyPresentSubscribers) {
  Signal signal;
  signal.raise();
  int raises = 0;
  auto subscription = signal.subscribe([&] { ++raises; });
  // A raise before subscribing is not replayed; Signal keeps no current value.
  EXPECT_EQ(raises, 0);
  signal.raise();
  signal.raise();
  EXPECT_EQ(raises, 2);
}

TEST_F(ObservableTest, ValuePublishedInsideAHandlerIsQueuedBehindTheCurrentDelivery) {
  ObservableValue<int> value(0);
  std::vector<std::string> log;
  auto first = value.subscribe([&](const int& v) {
    log.push_back("a" + std::to_string(v));
    if (v == 1) value.publish(2);
  });
  auto second = value.subscribe([&](const int& v) { log.push_back("b" + std::to_string(v)); });
  // Drops a0 and b0, which were delivered at subscribe time.
  log.clear();

  value.publish(1);
  // Both subscribers see 1 before either sees 2; 2 waits for the queue.
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1"}));
  // The stored value changes at once, though delivery of 2 is still queued.
  EXPECT_EQ(value.value(), 2);
  main.queue.runPending();
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));

  // With nothing waiting any more, delivery is immediate again.
  value.publish(3);
  EXPECT_EQ(log.back(), "b3");
}

TEST_F(ObservableTest, PublishedOffTheMainThreadIsDeliveredThroughTheQueueInOrder) {
  ObservableValue<int> value(0);
  std::vector<int> seen;
  auto subscription = value.subscribe([&](const int& v) { seen.push_back(v); });
  main.onMain = false;
  value.publish(1);
  main.onMain = true;
  value.publish(2);  // waits behind 1, though published on the main thread
  EXPECT_EQ(seen, std::vector<int>{0});
  main.queue.runPending();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST_F(ObservableTest, QueuedDeliveryIsDroppedWhenTheSubscriptionEnds) {
  ObservableValue<int> value(0);
  std::vector<int> seen;
  auto subscription = value.subscribe([&](const int& v) { seen.push_back(v); });
  main.onMain = false;
  value.publish(1);
  // Cancelling before the queue runs must drop the queued 1.
  subscription.cancel();
  main.queue.runPending();
  EXPECT_EQ(seen, std::vector<int>{0});
}

TEST_F(ObservableTest, DroppedQueueDoesNotHoldBackLaterDeliveries) {
  ObservableValue<int> value(0);
  std::vector<int> seen;
  auto subscription = value.subscribe([&](const int& v) { seen.push_back(v); });
  {
    // A second, off-main queue takes the task for 1 and is destroyed without ever running it.
    SwitchableQueue other;
    other.onMain = false;
    services::setMainQueue(&other);
    value.publish(1);
    services::setMainQueue(&main);
  }
  // Delivered at once on main: the abandoned task for 1 does not hold 2 back, and 1 never arrives.
  value.publish(2);
  EXPECT_EQ(seen, (std::vector<int>{0, 2}));
}

TEST_F(ObservableTest, SubscriptionMayOutliveItsSource) {
  Subscription subscription;
  {
    ObservableValue<std::string> value("x");
    subscription = value.subscribe([](const std::string&) {});
  }
  // Cancelling after the observable is destroyed must complete without reaching into it.
  subscription.cancel();
}

}  // namespace
}  // namespace pv
