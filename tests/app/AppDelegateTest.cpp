#include <gtest/gtest.h>

#include <QPushButton>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/TestDelegate.h"
#include "app/WidgetApplication.h"
#include "platform/Services.h"
#include "platform/memory/ManualMainQueue.h"
#include "platform/memory/MemoryAccessibility.h"
#include "platform/memory/MemoryKeyboardTap.h"
#include "platform/memory/MemoryLoginItems.h"
#include "platform/memory/MemoryWorkspace.h"
#include "support/StoreTest.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

using RecordingDelegate = test::TestDelegate;

class AppDelegateTest : public test::StoreTest {
 protected:
  static void SetUpTestSuite() { test::ensureWidgetApplication(); }

  void SetUp() override {
    StoreTest::SetUp();
    services::setMainQueue(&queue);
    services::setAccessibility(&accessibility);
    services::setWorkspace(&workspace);
    services::setLoginItems(&loginItems);
  }
  void TearDown() override {
    services::setLoginItems(nullptr);
    services::setWorkspace(nullptr);
    services::setAccessibility(nullptr);
    services::setMainQueue(nullptr);
    StoreTest::TearDown();
  }

  std::unique_ptr<RecordingDelegate> launch(std::vector<std::string> arguments) {
    // Argument 0 is the program path, so tests pass only the flags.
    arguments.insert(arguments.begin(), "/usr/bin/pravik");
    auto delegate = std::make_unique<RecordingDelegate>(taps.factory(), arguments);
    testing::internal::CaptureStdout();
    delegate->applicationDidFinishLaunching();
    // Kept for tests that check what the launch printed.
    printed = testing::internal::GetCapturedStdout();
    return delegate;
  }

  ManualMainQueue queue;
  MemoryAccessibility accessibility;
  MemoryWorkspace workspace;
  MemoryLoginItems loginItems;
  MemoryKeyboardTapFactory taps;
  std::string printed;
};

TEST_F(AppDelegateTest, APlainLaunchShowsTheSemitransientPopoverAMomentLater) {
  auto delegate = launch({});
  ASSERT_TRUE(delegate->statusItem);
  ASSERT_TRUE(delegate->popover);
  EXPECT_EQ(delegate->popover->behavior(), Popover::Behavior::transient);
  EXPECT_EQ(delegate->popover->contentSize(), QSize(500, 420));
  TopNotchPopoverViewController* first = delegate->popover->contentViewController();
  EXPECT_FALSE(delegate->popover->isShown());

  // The popover appears between 0.14 and 0.15 s after launch: it is still hidden at 0.14 and shown
  // after one more 0.01.
  queue.advance(0.14);
  EXPECT_FALSE(delegate->popover->isShown());
  queue.advance(0.01);
  EXPECT_TRUE(delegate->popover->isShown());
  EXPECT_EQ(delegate->popover->behavior(), Popover::Behavior::semitransient);
  // Presenting installs a new content controller, so the one seen before differs.
  EXPECT_NE(delegate->popover->contentViewController(), first) << "a fresh controller";
  EXPECT_EQ(delegate->popover->size(),
            delegate->popover->contentViewController()->view()->sizeHint());
}

// After Logout the rows shrink to one, and so does the popover around them;
// opened again, it takes the height of what it shows.
TEST_F(AppDelegateTest, ThePopoverTakesTheHeightOfWhatItShows) {
  // The sign-in is published before the launch so the popover first opens with the signed-in rows.
  signIn("U1");
  GlobalVariables::isLoggedIn().publish(true);
  auto delegate = launch({});
  queue.advance(0.15);
  Popover& popover = *delegate->popover;
  ASSERT_TRUE(popover.isShown());
  QWidget* content = popover.contentViewController()->view();
  int signedIn = popover.height();
  EXPECT_EQ(signedIn, content->sizeHint().height());

  QPushButton* logout = nullptr;
  for (auto* button : content->findChildren<QPushButton*>())
    if (button->text() == "Logout") logout = button;
  ASSERT_TRUE(logout);
  QRect before = popover.geometry();
  logout->click();
  // Runs the work the click queued, including the sign-out checked next.
  queue.runPending();
  EXPECT_FALSE(GlobalVariables::isLoggedIn().value());
  EXPECT_LT(content->sizeHint().height(), signedIn);
  EXPECT_EQ(popover.height(), content->sizeHint().height()) << "no blank area under the rows";
  // Either the top or the bottom edge stays where it was, whichever edge the popover is anchored
  // by.
  EXPECT_TRUE(popover.y() == before.y() || popover.geometry().bottom() == before.bottom())
      << "still at its anchor";

  popover.performClose();
  // Waits past the window in which a press right after a close is ignored, so the next toggle
  // opens.
  test::spin(350);
  delegate->togglePopover(delegate->statusItem.get());
  ASSERT_TRUE(popover.isShown());
  EXPECT_EQ(popover.height(), content->sizeHint().height());
}

TEST_F(AppDelegateTest, ALaunchAtLoginStaysClosedUntilASignInForcesIt) {
  auto delegate = launch({"--launchedAtLogin"});
  // One second is well past the 0.15 s delay, so a login launch does not open the popover by
  // itself.
  queue.advance(1);
  EXPECT_FALSE(delegate->popover->isShown());
  EXPECT_EQ(delegate->popover->behavior(), Popover::Behavior::transient);

  // Opened from the tray it stays transient.
  delegate->togglePopover(delegate->statusItem.get());
  EXPECT_TRUE(delegate->popover->isShown());
  EXPECT_EQ(delegate->popover->behavior(), Popover::Behavior::transient);
  delegate->togglePopover(delegate->statusItem.get());
  EXPECT_FALSE(delegate->popover->isShown());

  // A forced presentation opens the popover after the same 0.15 s delay and makes it
  // semitransient.
  delegate->decideLaunchPresentation(true);
  queue.advance(0.15);
  EXPECT_TRUE(delegate->popover->isShown());
  EXPECT_EQ(delegate->popover->behavior(), Popover::Behavior::semitransient);
}

TEST_F(AppDelegateTest, ClickingTheIconTogglesThePopover) {
  auto delegate = launch({"--launchedAtLogin"});
  delegate->togglePopover(delegate->statusItem.get());
  ASSERT_TRUE(delegate->popover->isShown());
  delegate->togglePopover(delegate->statusItem.get());
  EXPECT_FALSE(delegate->popover->isShown());
  // The press that closed it is not taken as a second click...
  delegate->togglePopover(delegate->statusItem.get());
  EXPECT_FALSE(delegate->popover->isShown());
  // ...a later click is.
  test::spin(350);
  delegate->togglePopover(delegate->statusItem.get());
  EXPECT_TRUE(delegate->popover->isShown());

  delegate->statusItem.reset();
  // With the icon reset and a null sender, the toggle leaves the popover as it was.
  delegate->togglePopover(nullptr);
  EXPECT_TRUE(delegate->popover->isShown()) << "without the icon the toggle does nothing";
}

TEST_F(AppDelegateTest, WithoutATrayTheProgramSaysSoAndGoesOn) {
  auto delegate = launch({});
  // No tray is available in the test environment, so the launch prints this line.
  EXPECT_NE(printed.find("No system tray is available"), std::string::npos) << printed;
  queue.advance(0.15);
  EXPECT_TRUE(delegate->popover->isShown()) << "opened at the pointer instead";
}

TEST_F(AppDelegateTest, TheTapIsInstalledAtLaunchAndRemovedAtTheEnd) {
  auto delegate = launch({});
  // Exactly one tap is made per launch, and the delegate's watcher holds that same one.
  ASSERT_EQ(taps.created, 1);
  ASSERT_TRUE(taps.last);
  EXPECT_TRUE(taps.last->isHooked());
  EXPECT_TRUE(taps.last->isEnabled());
  EXPECT_EQ(delegate->abbreviationWatcher.eventTap.get(), taps.last);
  delegate->applicationWillTerminate();
  EXPECT_FALSE(delegate->abbreviationWatcher.eventTap);

  // The next creation fails: the launch prints the failure line, and terminating still leaves no
  // tap.
  taps.failCreation = true;
  auto untapped = launch({});
  EXPECT_NE(printed.find("Failed to create event tap\n"), std::string::npos);
  untapped->applicationWillTerminate();
  EXPECT_FALSE(untapped->abbreviationWatcher.eventTap);
}

TEST_F(AppDelegateTest, AnUntrustedLaunchPrintsTheAccessibilityLine) {
  const std::string line =
      "⚠️ Accessibility permission not granted. Key simulation may not work until you enable "
      "it "
      "in "
      "System Settings → Privacy & Security → Accessibility.\n";
  testing::internal::CaptureStdout();
  // Trusted by default, so nothing is printed; only an untrusted check prints the exact line.
  checkAccessibility();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  accessibility.trusted = false;
  testing::internal::CaptureStdout();
  checkAccessibility();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
}

TEST_F(AppDelegateTest, LaterStartsOpenTheirURLsOrBringThePopoverUp) {
  struct Case {
    QStringList arguments;
    std::vector<std::string> urls;
    bool shows;
  };
  // A plain start shows the popover, a login start does not, URLs are handed over with their case
  // kept and show nothing, and an unknown flag acts as a plain start.
  const std::vector<Case> cases = {
      {{"/usr/bin/pravik"}, {}, true},
      {{"/usr/bin/pravik", "--launchedAtLogin"}, {}, false},
      {{"/usr/bin/pravik", "macpravik://auth?a=1", "MacPravik://auth?b=2"},
       {"macpravik://auth?a=1", "MacPravik://auth?b=2"},
       false},
      {{"/usr/bin/pravik", "--unknown"}, {}, true},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh login launch, so the popover starts closed.
    auto delegate = launch({"--launchedAtLogin"});
    delegate->handleLaterStart(c.arguments);
    queue.advance(0.15);
    EXPECT_EQ(delegate->openedURLs, c.urls) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(delegate->popover->isShown(), c.shows) << c.arguments.join(' ').toStdString();
  }
}

TEST_F(AppDelegateTest, TheIconSwitchTakesTheIconAwayAndBringsItBack) {
  auto delegate = launch({"--launchedAtLogin"});
  TopNotchPopoverViewController controller;
  // The controller reaches the delegate's icon without a reference to it, and menubarIconHidden
  // follows each switch.
  controller.toggleMenubarIcon();
  EXPECT_FALSE(delegate->statusItem);
  EXPECT_TRUE(menubarIconHidden);
  controller.toggleMenubarIcon();
  EXPECT_TRUE(delegate->statusItem);
  EXPECT_FALSE(menubarIconHidden);
  delegate->togglePopover(delegate->statusItem.get());
  EXPECT_TRUE(delegate->popover->isShown()) << "the new icon opens the popover";
}

// The sync needs no synthesiser: only the paste stops on such a display.
TEST_F(AppDelegateTest, WithoutAKeySynthesiserTheSyncStillFollowsTheSignInState) {
  struct SyncRecorder : RecordingDelegate {
    using RecordingDelegate::RecordingDelegate;
    void handleLoginState(bool isLoggedIn) override { states.push_back(isLoggedIn); }
    std::vector<bool> states;
  };
  signIn("U1");
  GlobalVariables::isLoggedIn().publish(true);
  // Built directly instead of through launch so the subclass's override is the one called, and
  // bindStreams is run explicitly.
  SyncRecorder delegate(taps.factory(), {"/usr/bin/pravik", "--launchedAtLogin"});
  testing::internal::CaptureStdout();
  delegate.applicationDidFinishLaunching();
  delegate.bindStreams();
  std::string lines = testing::internal::GetCapturedStdout();
  // A zero advance runs the work that is already due.
  queue.advance(0);
  EXPECT_EQ(delegate.states, std::vector<bool>{true});
  // Equal first and last positions mean the paste warning appears at most once; the next check
  // shows it appears at all.
  EXPECT_EQ(lines.find("Cannot paste"), lines.rfind("Cannot paste")) << "one line: " << lines;
  EXPECT_NE(lines.find("Cannot paste"), std::string::npos) << lines;
  // No copy flow is made without a key synthesiser, yet the states above still arrive.
  EXPECT_FALSE(delegate.copyFlow);

  GlobalVariables::isLoggedIn().publish(false);
  queue.advance(0);
  EXPECT_EQ(delegate.states, (std::vector<bool>{true, false}));
}

TEST_F(AppDelegateTest, OpenURLsHandsEachURLOver) {
  auto delegate = launch({"--launchedAtLogin"});
  delegate->openURLs({"macpravik://one", "macpravik://two"});
  EXPECT_EQ(delegate->openedURLs, (std::vector<std::string>{"macpravik://one", "macpravik://two"}));
}

TEST_F(AppDelegateTest, KeyChangesOfTheProgramsWindowsArePublished) {
  auto delegate = launch({"--launchedAtLogin"});
  std::vector<GlobalVariables::WindowLifeCycle> seen;
  Subscription subscription = GlobalVariables::windowLifeCycle().subscribe(
      [&](const GlobalVariables::WindowLifeCycle& value) { seen.push_back(value); });
  // Cleared so that only the two calls below are counted, whatever subscribing delivered.
  seen.clear();
  delegate->windowDidBecomeKey();
  delegate->windowDidResignKey();
  EXPECT_EQ(seen, (std::vector<GlobalVariables::WindowLifeCycle>{
                      GlobalVariables::WindowLifeCycle::didBecomeKey,
                      GlobalVariables::WindowLifeCycle::didResignKey}));
}

}  // namespace
}  // namespace pv
