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

#include "platform/linux/X11KeySynthesizer.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

// What reached the callback, in order.
struct Received {
  std::vector<KeyEvent> events;
  std::vector<uint32_t> types;
  // Runs after each event is recorded.
  std::function<void()> onEvent;
};

const KeyEvent& record(KeyboardTap*, uint32_t type, const KeyEvent& event, void* userInfo) {
  auto* received = static_cast<Received*>(userInfo);
  received->types.push_back(type);
  received->events.push_back(event);
  if (received->onEvent) received->onEvent();
  return event;
}

// Another X client posting keys through XTEST, as xdotool does.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  KeyCode code(KeySym sym) { return XKeysymToKeycode(display_, sym); }
  void post(KeySym sym, bool down) { XTestFakeKeyEvent(display_, code(sym), down, CurrentTime); }
  void stroke(KeySym sym) {
    post(sym, true);
    post(sym, false);
  }
  // Returns once the server has handled what was posted.
  void sync() { XSync(display_, False); }

 private:
  Display* display_;
};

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

  // A tap and a synthesizer sharing the ledger of our own keys.
  void shareLedger() {
    posted = std::make_shared<PostedKeys>();
    tap.reset();
    auto created = X11KeyboardTap::create(record, &received, posted);
    ASSERT_TRUE(created) << created.error().message;
    tap = std::move(created.value());
    tap->addToMainLoop();
    tap->setEnabled(true);
    synthesizer = X11KeySynthesizer::create(posted);
    ASSERT_TRUE(synthesizer);
    test::spin(100);
  }
  std::shared_ptr<PostedKeys> posted;
  std::unique_ptr<X11KeySynthesizer> synthesizer;

  // Runs the main loop until `count` events arrived, then a little longer
  // so that surplus events would show.
  void waitFor(size_t count) {
    test::waitUntil([&] { return received.events.size() >= count; }, 5000);
    test::spin(100);
  }

  std::vector<std::string> characters(uint32_t type = keyevent::kKeyUp) const {
    std::vector<std::string> out;
    for (size_t i = 0; i < received.events.size(); ++i) {
      if (received.types[i] == type) out.push_back(received.events[i].characters);
    }
    return out;
  }

  // Each key delivered as a press, then its release, each with the same
  // code, flags and characters.
  std::vector<KeyEvent> strokes() const {
    std::vector<KeyEvent> out;
    for (size_t i = 0; i < received.events.size(); i += 2) {
      EXPECT_EQ(received.types[i], keyevent::kKeyDown) << i;
      if (i + 1 >= received.events.size()) {
        ADD_FAILURE() << "a press without its release";
        break;
      }
      EXPECT_EQ(received.types[i + 1], keyevent::kKeyUp) << i;
      const KeyEvent& down = received.events[i];
      const KeyEvent& up = received.events[i + 1];
      EXPECT_EQ(down.keyCode, up.keyCode) << i;
      EXPECT_EQ(down.flags, up.flags) << i;
      EXPECT_EQ(down.characters, up.characters) << i;
      out.push_back(up);
    }
    return out;
  }

  Received received;
  std::unique_ptr<KeyboardTap> tap;
};

TEST_F(X11KeyboardTapTest, DeliversPressesAndReleasesWithCodesAndCharacters) {
  run("xdotool type --delay 20 ab");
  run("xdotool key Return space BackSpace KP_Enter");
  waitFor(12);
  ASSERT_EQ(received.events.size(), 12u);
  auto keys = strokes();
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(characters(), (std::vector<std::string>{"a", "b", "\r", " ", "\b", "\r"}));
  EXPECT_EQ(keys[2].keyCode, keycode::kReturn);
  EXPECT_EQ(keys[3].keyCode, keycode::kSpace);
  EXPECT_EQ(keys[4].keyCode, keycode::kDelete);
  EXPECT_EQ(keys[5].keyCode, keycode::kKeypadEnter);
  EXPECT_NE(keys[0].keyCode, keys[1].keyCode);
  for (const auto& e : keys) EXPECT_EQ(e.flags, 0u);
}

// Presses overlapping as in fast typing come in the order they happened.
TEST_F(X11KeyboardTapTest, OverlappingKeysKeepTheirOrder) {
  run("xdotool keydown a keydown b keyup a keydown c keyup b keyup c");
  waitFor(6);
  ASSERT_EQ(received.events.size(), 6u);
  EXPECT_EQ(received.types,
            (std::vector<uint32_t>{keyevent::kKeyDown, keyevent::kKeyDown, keyevent::kKeyUp,
                                   keyevent::kKeyDown, keyevent::kKeyUp, keyevent::kKeyUp}));
  EXPECT_EQ(characters(keyevent::kKeyDown), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(characters(keyevent::kKeyUp), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(X11KeyboardTapTest, ModifiersHeldBecomeFlagsAndAloneAreNotDelivered) {
  run("xdotool keydown shift key a keyup shift");
  run("xdotool keydown ctrl key a keyup ctrl");
  run("xdotool keydown alt key e keyup alt");
  run("xdotool keydown super key z keyup super");
  run("xdotool key shift ctrl alt super Caps_Lock");
  run("xdotool key b");
  run("xdotool key Caps_Lock");  // back off
  waitFor(10);
  ASSERT_EQ(received.events.size(), 10u);
  auto keys = strokes();
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].flags, keyflag::kShift);
  EXPECT_EQ(keys[0].characters, "A");
  EXPECT_EQ(keys[1].flags, keyflag::kControl);
  EXPECT_EQ(keys[2].flags, keyflag::kOption);
  EXPECT_EQ(keys[3].flags, keyflag::kCommand);
  // Caps Lock went on with the modifiers pressed alone.
  EXPECT_EQ(keys[4].flags, keyflag::kCapsLock);
  EXPECT_EQ(keys[4].characters, "B");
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
  waitFor(4);
  EXPECT_EQ(characters(), (std::vector<std::string>{"a", "ф"}));
  EXPECT_EQ(characters(keyevent::kKeyDown), (std::vector<std::string>{"a", "ф"}));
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
  waitFor(6);
  EXPECT_EQ(characters(), (std::vector<std::string>{"a", "ф", "a"}));
  EXPECT_EQ(characters(keyevent::kKeyDown), (std::vector<std::string>{"a", "ф", "a"}));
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
  waitFor(16);
  std::vector<std::string> typed{"g", "", "ㅎ", "ㅏ", "ㄴ", "ㅃ", "", "g"};
  EXPECT_EQ(characters(), typed);
  EXPECT_EQ(characters(keyevent::kKeyDown), typed);
}

TEST_F(X11KeyboardTapTest, DeliversNothingWhileDisabled) {
  tap->setEnabled(false);
  run("xdotool key a");
  test::spin(300);
  EXPECT_TRUE(received.events.empty());
  tap->setEnabled(true);
  run("xdotool key c");
  waitFor(2);
  EXPECT_EQ(characters(), (std::vector<std::string>{"c"}));
  EXPECT_EQ(characters(keyevent::kKeyDown), (std::vector<std::string>{"c"}));
}

// What the server handled before the call is delivered before it returns,
// without the main loop.
TEST_F(X11KeyboardTapTest, DeliversPendingEventsAtOnce) {
  OtherClient other;
  ASSERT_TRUE(other.ok());
  tap->deliverPendingEvents();
  EXPECT_TRUE(received.events.empty());
  other.stroke(XK_q);
  other.sync();
  tap->deliverPendingEvents();
  EXPECT_EQ(characters(keyevent::kKeyDown), (std::vector<std::string>{"q"}));
  EXPECT_EQ(characters(), (std::vector<std::string>{"q"}));
  // Nothing is delivered twice when the main loop runs next.
  test::spin(150);
  EXPECT_EQ(received.events.size(), 2u);
}

// Asked from inside a delivery, the tap first delivers what it had already
// read, then what came since: each key once, in order.
TEST_F(X11KeyboardTapTest, PendingEventsAskedForDuringADeliveryKeepTheirOrder) {
  OtherClient other;
  ASSERT_TRUE(other.ok());
  bool asked = false;
  received.onEvent = [&] {
    if (asked) return;
    asked = true;
    other.stroke(XK_c);
    other.sync();
    tap->deliverPendingEvents();
  };
  other.stroke(XK_a);
  other.stroke(XK_b);
  other.sync();
  tap->deliverPendingEvents();
  test::spin(150);
  ASSERT_EQ(received.events.size(), 6u);
  strokes();
  EXPECT_EQ(characters(), (std::vector<std::string>{"a", "b", "c"}));
}

// A callback may end the tap, even from a nested delivery.
TEST_F(X11KeyboardTapTest, ACallbackMayEndTheTapFromANestedDelivery) {
  OtherClient other;
  ASSERT_TRUE(other.ok());
  int depth = 0;
  received.onEvent = [&] {
    if (++depth == 1) {
      other.stroke(XK_c);
      other.sync();
      tap->deliverPendingEvents();
    } else {
      tap.reset();
    }
  };
  other.stroke(XK_a);
  other.sync();
  tap->deliverPendingEvents();
  EXPECT_FALSE(tap);
  EXPECT_EQ(received.events.size(), 2u);
}

// The tap leaves out what a synthesizer sharing its ledger posted, and only
// that: other clients' keys in between still come through.
TEST_F(X11KeyboardTapTest, LeavesOutTheKeysOurSynthesizerPosted) {
  ASSERT_NO_FATAL_FAILURE(shareLedger());
  OtherClient other;
  ASSERT_TRUE(other.ok());

  synthesizer->postKey(keycode::kDelete, 0, true);
  synthesizer->postKey(keycode::kDelete, 0, false);
  // Control-V with another client's key between its press and release.
  synthesizer->postKey(keycode::kV, keyflag::kCommand, true);
  other.stroke(XK_c);
  other.sync();
  synthesizer->postKey(keycode::kV, keyflag::kCommand, false);
  run("xdotool key b");
  synthesizer->postKey(0x100 + other.code(XK_a), keyflag::kShift, true);
  synthesizer->postKey(0x100 + other.code(XK_a), keyflag::kShift, false);
  waitFor(4);
  ASSERT_EQ(received.events.size(), 4u);
  auto keys = strokes();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].keyCode, 0x100 + other.code(XK_c));
  // Typed while our Control was down.
  EXPECT_EQ(keys[0].flags, keyflag::kControl);
  EXPECT_EQ(keys[1].characters, "b");
  EXPECT_EQ(keys[1].flags, 0u);
  // Modifier presses and releases were seen and taken too.
  EXPECT_TRUE(posted->empty());
}

// Our stroke of a key another program's XTEST input holds down ends the
// other's press; the server then drops the other's own release. The tap
// delivers the other's key whole, and none of ours.
TEST_F(X11KeyboardTapTest, AKeyAnotherProgramHoldsWhileWeTypeItIsDeliveredWhole) {
  ASSERT_NO_FATAL_FAILURE(shareLedger());
  OtherClient other;
  ASSERT_TRUE(other.ok());

  other.post(XK_h, true);
  other.sync();
  synthesizer->postKey(0x100 + other.code(XK_h), 0, true);
  synthesizer->postKey(0x100 + other.code(XK_h), 0, false);
  other.post(XK_h, false);
  other.stroke(XK_x);
  other.sync();
  waitFor(4);
  auto keys = strokes();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].characters, "h");
  EXPECT_EQ(keys[1].characters, "x");
  EXPECT_TRUE(posted->empty());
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
