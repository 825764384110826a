/*
 * Runs the application delegate inside the test process on the session's display, with an
 * in-memory keyboard tap factory, and checks the tray icon and the popover through Qt geometry and
 * visibility while xdotool sends real clicks and keys. Each test must call launch first: it builds
 * a TestDelegate, finishes its launch and waits until the icon has a place in the tray. waitShown
 * polls the popover's visibility for up to three seconds. TearDown destroys the delegate before
 * the base fixture's own teardown.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <string>

#include "app/AppDelegate.h"
#include "app/TestDelegate.h"
#include "app/x11/DisplayServicesTest.h"
#include "platform/Services.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/memory/MemoryAccessibility.h"
#include "platform/memory/MemoryKeyboardTap.h"
#include "platform/memory/MemoryLoginItems.h"
#include "platform/memory/MemoryWorkspace.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

// A failing ASSERT here returns only from this helper, so the test is marked failed but its body
// goes on.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The delegate in this process, on the session's display with its tray
// host (trayer) and window manager (openbox).
class TrayPopoverTest : public test::DisplayServicesTest<MemoryWorkspace> {
 protected:
  void SetUp() override {
    DisplayServicesTest::SetUp();
    if (IsSkipped()) return;
  }
  void TearDown() override {
    // The delegate is destroyed first, while everything the base fixture holds still exists.
    delegate.reset();
    DisplayServicesTest::TearDown();
  }

  void launch(std::vector<std::string> arguments) {
    // The program name goes first, as argv[0] would.
    arguments.insert(arguments.begin(), "pravik");
    delegate = std::make_unique<test::TestDelegate>(taps.factory(), arguments);
    delegate->applicationDidFinishLaunching();
    // The icon is placed once the tray has embedded it.
    ASSERT_TRUE(test::waitUntil(
        [&] {
          // Geometry stays empty until the tray has embedded the icon, so both conditions are
          // needed.
          return QSystemTrayIcon::isSystemTrayAvailable() &&
                 !delegate->statusItem->geometry().isEmpty();
        },
        5000))
        << "no tray icon appeared";
  }

  bool waitShown(bool shown) {
    return test::waitUntil([&] { return delegate->popover->isVisible() == shown; }, 3000);
  }

  MemoryKeyboardTapFactory taps;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(TrayPopoverTest, TheIconAppearsInTheTrayAndThePopoverOpensUnderIt) {
  launch({});
  ASSERT_TRUE(waitShown(true));
  // A short wait lets the popover's placement settle before its geometry is read.
  test::spin(200);
  QRect icon = delegate->statusItem->geometry();
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_TRUE(screen.contains(icon)) << "icon at " << icon.x() << "," << icon.y();
  EXPECT_LT(icon.top(), 30) << "trayer sits at the top edge";

  QRect frame = delegate->popover->frameGeometry();
  // The popover's top must be below the icon's bottom and at most 10 pixels from it.
  EXPECT_GE(frame.top(), icon.bottom());
  EXPECT_LE(frame.top() - icon.bottom(), 10) << "right under the icon";
  EXPECT_TRUE(frame.left() <= icon.center().x() && icon.center().x() <= frame.right())
      << "the popover spans the icon: " << frame.left() << ".." << frame.right() << " vs "
      << icon.center().x();
  EXPECT_TRUE(screen.contains(frame)) << "kept on screen";
  // A plain start gives a semitransient popover; one opened by a click after a launch at login is
  // transient, as the next test checks.
  EXPECT_EQ(delegate->popover->behavior(), Popover::Behavior::semitransient);

  // Semitransient: a click elsewhere leaves it open; the icon closes it.
  run("xdotool mousemove 300 600 click 1");
  test::spin(300);
  EXPECT_TRUE(delegate->popover->isVisible());
  run("xdotool mousemove " + std::to_string(icon.center().x()) + " " +
      std::to_string(icon.center().y()) + " click 1");
  EXPECT_TRUE(waitShown(false)) << "a click on the icon closes it";
  // The pause keeps the clicks apart; the next click has no coordinates, so it lands where the
  // pointer was left, on the icon.
  test::spin(400);
  run("xdotool click 1");
  EXPECT_TRUE(waitShown(true)) << "and opens it again";
}

TEST_F(TrayPopoverTest, ATransientPopoverClosesOnAClickOutsideOrEscape) {
  launch({"--launchedAtLogin"});
  test::spin(500);
  // A launch at login must not show the popover.
  EXPECT_FALSE(delegate->popover->isVisible()) << "not shown after a launch at login";

  QRect icon = delegate->statusItem->geometry();
  std::string onIcon = std::to_string(icon.center().x()) + " " + std::to_string(icon.center().y());
  run("xdotool mousemove " + onIcon + " click 1");
  ASSERT_TRUE(waitShown(true)) << "a click on the icon opens it";
  EXPECT_EQ(delegate->popover->behavior(), Popover::Behavior::transient);
  test::spin(200);
  run("xdotool mousemove 300 600 click 1");
  EXPECT_TRUE(waitShown(false)) << "an outside click closes it";

  test::spin(400);
  run("xdotool mousemove " + onIcon + " click 1");
  ASSERT_TRUE(waitShown(true));
  test::spin(200);
  run("xdotool key Escape");
  EXPECT_TRUE(waitShown(false)) << "Escape closes it";

  // The click on the icon that closes it does not open it again.
  test::spin(400);
  run("xdotool mousemove " + onIcon + " click 1");
  ASSERT_TRUE(waitShown(true));
  test::spin(200);
  // The pointer has not moved, so this click is on the icon again.
  run("xdotool click 1");
  EXPECT_TRUE(waitShown(false));
  // Waiting a further 500 ms checks that the closing click did not open the popover again.
  test::spin(500);
  EXPECT_FALSE(delegate->popover->isVisible());
}

TEST_F(TrayPopoverTest, ThePopoverBecomingKeyIsPublished) {
  launch({"--launchedAtLogin"});
  std::vector<GlobalVariables::WindowLifeCycle> seen;
  Subscription subscription = GlobalVariables::windowLifeCycle().subscribe(
      [&](const GlobalVariables::WindowLifeCycle& value) { seen.push_back(value); });
  // Values received while subscribing are dropped, so only what the toggle causes is recorded.
  seen.clear();
  delegate->togglePopover(delegate->statusItem.get());
  ASSERT_TRUE(test::waitUntil(
      [&] {
        return !seen.empty() && seen.back() == GlobalVariables::WindowLifeCycle::didBecomeKey;
      },
      3000));
  run("xdotool key Escape");
  // Escape closes the popover, and the last published value must show it gave up key status.
  EXPECT_TRUE(test::waitUntil(
      [&] { return seen.back() == GlobalVariables::WindowLifeCycle::didResignKey; }, 3000));
}

}  // namespace
}  // namespace pv
