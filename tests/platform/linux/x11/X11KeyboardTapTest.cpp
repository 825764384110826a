// The tap's header first: Xlib's Status macro would break the one of Expected.h.
#include "platform/linux/X11KeyboardTap.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/qt/EventLoop.h"

namespace pv {
namespace {

// What reached the callback, in order.
struct Received {
  std::vector<KeyEvent> events;
  std::vector<uint32_t> types;
};

const KeyEvent& record(KeyboardTap*, uint32_t type, const KeyEvent& event, void* userInfo) {
  auto* received = static_cast<Received*>(userInfo);
  received->types.push_back(type);
  received->events.push_back(event);
  return event;
}

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Tests type into the shared display with xdotool and watch a real tap.
class X11KeyboardTapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureApplication(); }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    run("setxkbmap -layout us");
    auto created = X11KeyboardTap::create(record, &received);
    ASSERT_TRUE(created) << created.error().message;
    tap = std::move(created.value());
    tap->addToMainLoop();
    tap->setEnabled(true);
    test::spin(150);
  }

  void TearDown() override {
    tap.reset();
    if (std::getenv("DISPLAY")) std::system("setxkbmap -layout us");
  }

  // Runs the main loop until `count` events arrived, then a little longer
  // so that surplus events would show.
  void waitFor(size_t count) {
    test::waitUntil([&] { return received.events.size() >= count; }, 5000);
    test::spin(100);
  }

  std::vector<std::string> characters() const {
    std::vector<std::string> out;
    for (const auto& e : received.events) out.push_back(e.characters);
    return out;
  }

  Received received;
  std::unique_ptr<KeyboardTap> tap;
};

TEST_F(X11KeyboardTapTest, DeliversKeyUpsWithCodesAndCharacters) {
  run("xdotool type --delay 20 ab");
  run("xdotool key Return space BackSpace KP_Enter");
  waitFor(6);
  ASSERT_EQ(received.events.size(), 6u);
  for (uint32_t type : received.types) EXPECT_EQ(type, keyevent::kKeyUp);
  EXPECT_EQ(characters(), (std::vector<std::string>{"a", "b", "\r", " ", "\b", "\r"}));
  EXPECT_EQ(received.events[2].keyCode, keycode::kReturn);
  EXPECT_EQ(received.events[3].keyCode, keycode::kSpace);
  EXPECT_EQ(received.events[4].keyCode, keycode::kDelete);
  EXPECT_EQ(received.events[5].keyCode, keycode::kKeypadEnter);
  EXPECT_NE(received.events[0].keyCode, received.events[1].keyCode);
  for (const auto& e : received.events) EXPECT_EQ(e.flags, 0u);
}

TEST_F(X11KeyboardTapTest, ModifiersHeldAtReleaseBecomeFlagsAndAloneAreNotDelivered) {
  run("xdotool keydown shift key a keyup shift");
  run("xdotool keydown ctrl key a keyup ctrl");
  run("xdotool keydown alt key e keyup alt");
  run("xdotool keydown super key z keyup super");
  run("xdotool key shift ctrl alt super Caps_Lock");
  run("xdotool key b");
  run("xdotool key Caps_Lock");  // back off
  waitFor(5);
  ASSERT_EQ(received.events.size(), 5u);
  EXPECT_EQ(received.events[0].flags, keyflag::kShift);
  EXPECT_EQ(received.events[0].characters, "A");
  EXPECT_EQ(received.events[1].flags, keyflag::kControl);
  EXPECT_EQ(received.events[2].flags, keyflag::kOption);
  EXPECT_EQ(received.events[3].flags, keyflag::kCommand);
  // Caps Lock went on with the modifiers pressed alone.
  EXPECT_EQ(received.events[4].flags, keyflag::kCapsLock);
  EXPECT_EQ(received.events[4].characters, "B");
}

TEST_F(X11KeyboardTapTest, FollowsALayoutGroupLockedByAnotherClient) {
  run("setxkbmap -layout us,ru");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  KeyCode a = XKeysymToKeycode(display, XK_a);
  auto press = [&] {
    XTestFakeKeyEvent(display, a, True, CurrentTime);
    XTestFakeKeyEvent(display, a, False, CurrentTime);
    XSync(display, False);
    test::spin(100);
  };
  press();
  XkbLockGroup(display, XkbUseCoreKbd, 1);
  XSync(display, False);
  test::spin(100);
  press();
  XkbLockGroup(display, XkbUseCoreKbd, 0);
  XSync(display, False);
  XCloseDisplay(display);
  waitFor(2);
  EXPECT_EQ(characters(), (std::vector<std::string>{"a", "ф"}));
}

// The keys reach the tap only when the main loop next runs, after both
// switches: each must still be read in the group it was typed in.
TEST_F(X11KeyboardTapTest, KeysTypedAroundAGroupSwitchKeepTheirGroup) {
  run("setxkbmap -layout us,ru");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  KeyCode a = XKeysymToKeycode(display, XK_a);
  auto press = [&] {
    XTestFakeKeyEvent(display, a, True, CurrentTime);
    XTestFakeKeyEvent(display, a, False, CurrentTime);
  };
  press();
  XkbLockGroup(display, XkbUseCoreKbd, 1);
  press();
  XkbLockGroup(display, XkbUseCoreKbd, 0);
  press();
  XSync(display, False);
  XCloseDisplay(display);
  waitFor(3);
  EXPECT_EQ(characters(), (std::vector<std::string>{"a", "ф", "a"}));
}

TEST_F(X11KeyboardTapTest, KoreanLayoutTypesHangulLettersKeyByKey) {
  run("setxkbmap -layout kr");
  test::spin(100);
  run("xdotool key g");
  run("xdotool key Hangul");
  run("xdotool type --delay 20 gks");
  run("xdotool keydown shift key q keyup shift");
  run("xdotool key Hangul");
  run("xdotool key g");
  waitFor(8);
  EXPECT_EQ(characters(), (std::vector<std::string>{"g", "", "ㅎ", "ㅏ", "ㄴ", "ㅃ", "", "g"}));
}

TEST_F(X11KeyboardTapTest, DeliversNothingWhileDisabled) {
  tap->setEnabled(false);
  run("xdotool key a");
  test::spin(300);
  EXPECT_TRUE(received.events.empty());
  tap->setEnabled(true);
  run("xdotool key c");
  waitFor(1);
  EXPECT_EQ(characters(), (std::vector<std::string>{"c"}));
}

// Each cause of failure comes back as its own kind, with a message.
TEST(X11KeyboardTapCreation, TellsTheCausesOfFailureApart) {
  const char* saved = std::getenv("DISPLAY");
  std::string display = saved ? saved : "";
  struct Case {
    const char* display;
    KeyboardTapError::Kind kind;
  };
  std::vector<Case> cases = {{":4711", KeyboardTapError::Kind::noDisplay}};
  if (const char* withoutRecord = std::getenv("PV_TEST_DISPLAY_WITHOUT_RECORD")) {
    cases.push_back({withoutRecord, KeyboardTapError::Kind::missingExtension});
  } else {
    ADD_FAILURE() << "no display without RECORD (run under scripts/with-test-session)";
  }
  for (const auto& c : cases) {
    setenv("DISPLAY", c.display, 1);
    auto created = X11KeyboardTap::create(record, nullptr);
    ASSERT_FALSE(created) << c.display;
    EXPECT_EQ(created.error().kind, c.kind) << c.display;
    EXPECT_FALSE(created.error().message.empty()) << c.display;
  }
  if (saved) setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
}  // namespace pv
