#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/X11KeySynthesizer.h"
#include "platform/linux/X11KeyboardTap.h"
#include "support/qt/EventLoop.h"
#include "support/qt/GuiApplication.h"

// After the shared headers: Xlib's macros (Status, None, ...) break them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace pv {
namespace {

const auto* const kGui = ::testing::AddGlobalTestEnvironment(new test::GuiApplicationEnvironment);

// Key-ups, and every event with its type.
struct Seen {
  std::vector<KeyEvent> ups;
  std::vector<std::pair<uint32_t, std::string>> all;
};

const KeyEvent& record(KeyboardTap*, uint32_t type, const KeyEvent& event, void* userInfo) {
  auto* seen = static_cast<Seen*>(userInfo);
  if (type == keyevent::kKeyUp) seen->ups.push_back(event);
  seen->all.emplace_back(type, event.characters);
  return event;
}

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Synthesised keys as another X client sees them: through a real keyboard
// tap on the test display.
class X11KeySynthesizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    test::ensureApplication();
    run("setxkbmap -layout us");
    synthesizer = X11KeySynthesizer::create();
    ASSERT_TRUE(synthesizer);
    auto created = X11KeyboardTap::create(record, &seen);
    ASSERT_TRUE(created.ok());
    tap = std::move(created.value());
    tap->addToMainLoop();
    tap->setEnabled(true);
    test::spin(150);
  }
  void TearDown() override {
    tap.reset();
    if (std::getenv("DISPLAY")) {
      std::system("xdotool keyup shift keyup ctrl keyup alt keyup Control_R");
      std::system("setxkbmap -layout us");
    }
  }

  void stroke(int64_t keyCode, uint64_t flags) {
    EXPECT_TRUE(synthesizer->postKey(keyCode, flags, true));
    EXPECT_TRUE(synthesizer->postKey(keyCode, flags, false));
  }
  void waitFor(size_t count) {
    test::waitUntil([&] { return received.size() >= count; }, 5000);
    test::spin(100);
  }

  std::unique_ptr<X11KeySynthesizer> synthesizer;
  Seen seen;
  std::vector<KeyEvent>& received = seen.ups;
  std::unique_ptr<KeyboardTap> tap;
};

TEST_F(X11KeySynthesizerTest, DeleteAndThePasteChordArriveWithTheirModifiersOnly) {
  stroke(keycode::kDelete, 0);
  stroke(keycode::kV, keyflag::kCommand);
  stroke(keycode::kV, keyflag::kShift | keyflag::kControl);
  stroke(keycode::kReturn, 0);
  waitFor(4);
  // Modifier keys pressed for the chord are released and not delivered.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].keyCode, keycode::kDelete);
  EXPECT_EQ(received[0].flags, 0u);
  EXPECT_EQ(received[1].keyCode, keycode::kV);
  EXPECT_EQ(received[1].flags, keyflag::kControl);
  EXPECT_EQ(received[2].flags, keyflag::kShift | keyflag::kControl);
  EXPECT_EQ(received[3].keyCode, keycode::kReturn);
  EXPECT_EQ(received[3].flags, 0u);
}

TEST_F(X11KeySynthesizerTest, ModifiersTheUserStillHoldsAreReleasedFirst) {
  run("xdotool keydown shift keydown alt");
  stroke(keycode::kDelete, 0);
  stroke(keycode::kV, keyflag::kCommand);
  run("xdotool keydown Control_R");
  // Held Control is what the chord wants: it stays, nothing is added.
  stroke(keycode::kV, keyflag::kCommand);
  stroke(keycode::kDelete, 0);
  waitFor(4);
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].flags, 0u);
  EXPECT_EQ(received[1].flags, keyflag::kControl);
  EXPECT_EQ(received[2].flags, keyflag::kControl);
  EXPECT_EQ(received[3].flags, 0u);
}

TEST_F(X11KeySynthesizerTest, FollowsALayoutThatMovesTheVKey) {
  stroke(keycode::kV, 0);
  // Read before the switch, so that the tap translates it in its own layout.
  waitFor(1);
  run("setxkbmap -layout us -variant dvorak");
  test::spin(100);
  stroke(keycode::kV, 0);
  stroke(keycode::kDelete, 0);
  waitFor(3);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].characters, "v");
  EXPECT_EQ(received[1].characters, "v");
  EXPECT_EQ(received[1].keyCode, keycode::kV);
  EXPECT_EQ(received[2].keyCode, keycode::kDelete);
}

TEST_F(X11KeySynthesizerTest, KeysWithoutAnXKeyAreRefused) {
  EXPECT_FALSE(synthesizer->postKey(12345, 0, true));
  EXPECT_FALSE(synthesizer->postKey(0x100 + 3, 0, true));
  // The tap's codes for other keys come back as their X keycode (38 is a).
  stroke(0x100 + 38, 0);
  waitFor(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].characters, "a");
}

// While our keys are posted under the hold, another client's XTEST keys
// wait: they come after ours, not between them.
// A focused window of a client of its own, whose events the test reads.
class Target {
 public:
  Target() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask);
    XMapRaised(display_, window_);
    XSync(display_, False);
    focused_ = test::waitUntil(
        [&] {
          XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
          Window focus = 0;
          int revert = 0;
          XGetInputFocus(display_, &focus, &revert);
          return focus == window_;
        },
        3000);
    test::spin(50);
    events();
  }
  ~Target() {
    if (display_) XCloseDisplay(display_);
  }
  bool focused() const { return focused_; }

  // The key presses since the last call, by keysym.
  std::vector<std::string> events() {
    std::vector<std::string> seen;
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == KeyPress) seen.push_back(XKeysymToString(XLookupKeysym(&event.xkey, 0)));
    }
    return seen;
  }

 private:
  Display* display_;
  Window window_ = 0;
  bool focused_ = false;
};

// Under a hold, another program's keys wait for ours without that program
// waiting: the server is never held across it.
TEST_F(X11KeySynthesizerTest, HoldingOtherInputKeepsOurKeysTogether) {
  Target target;
  ASSERT_TRUE(target.focused());
  Display* other = XOpenDisplay(nullptr);
  ASSERT_TRUE(other);
  KeyCode x = XKeysymToKeycode(other, XK_x);
  KeyCode a = XKeysymToKeycode(other, XK_a);
  synthesizer->holdOtherInput(true);
  synthesizer->holdOtherInput(true);
  std::atomic<bool> handled{false};
  std::thread client([&] {
    XTestFakeKeyEvent(other, x, True, CurrentTime);
    XTestFakeKeyEvent(other, x, False, CurrentTime);
    XSync(other, False);
    handled = true;
  });
  EXPECT_TRUE(test::waitUntil([&] { return handled.load(); }, 100))
      << "the other program was answered at once";
  stroke(0x100 + a, 0);
  test::spin(20);
  stroke(keycode::kDelete, 0);
  test::spin(50);
  EXPECT_EQ(target.events(), (std::vector<std::string>{"a", "BackSpace"}));
  // Held twice, released once.
  synthesizer->holdOtherInput(false);
  client.join();
  test::spin(50);
  EXPECT_EQ(target.events(), std::vector<std::string>{"x"});
  XCloseDisplay(other);
}

// While the session's keys are held, what the user and other programs type
// reaches no window; at the release it goes in, after the keys we post
// meanwhile, and a key pressed before the hold is not pressed twice.
TEST_F(X11KeySynthesizerTest, HeldSessionKeysComeAfterOursAtTheRelease) {
  Target target;
  ASSERT_TRUE(target.focused());
  Display* typist = XOpenDisplay(nullptr);
  ASSERT_TRUE(typist);
  auto type = [&](KeySym sym, bool down) {
    XTestFakeKeyEvent(typist, XKeysymToKeycode(typist, sym), down, CurrentTime);
    XSync(typist, False);
  };
  type(XK_z, true);
  ASSERT_TRUE(synthesizer->holdSessionKeys());
  EXPECT_TRUE(synthesizer->holdSessionKeys()) << "held twice is held once";
  type(XK_z, false);
  for (KeySym sym : {XK_x, XK_y}) {
    type(sym, true);
    type(sym, false);
  }
  test::spin(100);
  EXPECT_EQ(target.events(), std::vector<std::string>{"z"}) << "x and y wait";

  synthesizer->holdOtherInput(true);
  synthesizer->releaseSessionKeys();
  stroke(0x100 + XKeysymToKeycode(typist, XK_a), 0);
  synthesizer->holdOtherInput(false);
  test::spin(100);
  EXPECT_EQ(target.events(), (std::vector<std::string>{"a", "x", "y"}));

  // Released for good: what is typed now goes straight in.
  type(XK_b, true);
  type(XK_b, false);
  test::spin(100);
  EXPECT_EQ(target.events(), std::vector<std::string>{"b"});
  XCloseDisplay(typist);
}

// A key another program's XTEST input still holds shares our device: our
// stroke of it must still reach the target as a press of its own, and the
// other program's late release must not end a press again.
TEST_F(X11KeySynthesizerTest, OurStrokeOfAKeyAnotherProgramHoldsStillArrives) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_TRUE(other);
  KeyCode a = XKeysymToKeycode(other, XK_a);
  XTestFakeKeyEvent(other, a, True, CurrentTime);
  XSync(other, False);
  stroke(0x100 + a, 0);
  XTestFakeKeyEvent(other, a, False, CurrentTime);
  XSync(other, False);
  XCloseDisplay(other);
  waitFor(2);
  using All = std::vector<std::pair<uint32_t, std::string>>;
  const uint32_t down = keyevent::kKeyDown, up = keyevent::kKeyUp;
  EXPECT_EQ(seen.all, (All{{down, "a"}, {up, "a"}, {down, "a"}, {up, "a"}}));
}

// A hold keeps no connection of ours from the server: asking the tap for
// pending keys right after a layout change does not hang on the new keymap,
// and keys after the hold follow the new layout.
TEST_F(X11KeySynthesizerTest, PendingKeysUnderAHoldDoNotWaitForAKeymapChange) {
  run("setxkbmap -layout us,ru");
  synthesizer->holdOtherInput(true);
  // Ends a hang, should the tap wait for the server.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!finished.wait_for(lock, std::chrono::seconds(3), [&] { return done; }))
      synthesizer->holdOtherInput(false);
  });
  auto start = std::chrono::steady_clock::now();
  tap->deliverPendingEvents();
  auto waited = std::chrono::steady_clock::now() - start;
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  finished.notify_one();
  watchdog.join();
  EXPECT_LT(waited, std::chrono::seconds(1));
  synthesizer->holdOtherInput(false);

  Display* other = XOpenDisplay(nullptr);
  ASSERT_TRUE(other);
  XkbLockGroup(other, XkbUseCoreKbd, 1);
  KeyCode a = XKeysymToKeycode(other, XK_a);
  XTestFakeKeyEvent(other, a, True, CurrentTime);
  XTestFakeKeyEvent(other, a, False, CurrentTime);
  XkbLockGroup(other, XkbUseCoreKbd, 0);
  XSync(other, False);
  XCloseDisplay(other);
  waitFor(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].characters, "ф");
}

}  // namespace
}  // namespace pv
