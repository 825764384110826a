#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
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

}  // namespace
}  // namespace pv
