// The tap's header first: Xlib's Status macro would break the one of Expected.h.
#include "platform/linux/X11KeyboardTap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/qt/EventLoop.h"
#include "support/x11/InputMethodSession.h"

namespace pv {
namespace {

const KeyEvent& record(KeyboardTap*, uint32_t type, const KeyEvent& event, void* userInfo) {
  if (type == keyevent::kKeyUp)
    static_cast<std::vector<std::string>*>(userInfo)->push_back(event.characters);
  return event;
}

bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) == 0;
}

// Real fcitx5 and IBus, switched from outside as a user or the tray would,
// and the tap that follows them; the editor is where the keys go.
class InputMethodFollowerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureApplication(); }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    std::system("setxkbmap -layout us");
  }

  void TearDown() override {
    tap.reset();
    if (std::getenv("DISPLAY")) std::system("setxkbmap -layout us");
  }

  void createTap() {
    auto created = X11KeyboardTap::create(record, &typed);
    ASSERT_TRUE(created) << created.error().message;
    tap.reset(static_cast<X11KeyboardTap*>(created.value().release()));
    tap->addToMainLoop();
    tap->setEnabled(true);
    test::spin(150);
  }

  // The text the tap gives for one key typed now, held down a while as
  // people do; typed from the background, so that our loop runs meanwhile
  // as it does when people type.
  std::string typeKey(const std::string& key) {
    typed.clear();
    std::system(("xdotool keydown " + key + " sleep 0.04 keyup " + key + " &").c_str());
    return keyTyped();
  }

  // The first key after a switch nothing announced: its press asks the input
  // method, whose answer can come after a short hold's release under load.
  // Held until the tap has the answer, which only that press can bring.
  std::string typeKeyHeldUntilMode(const std::string& key, bool mode) {
    typed.clear();
    std::system(("xdotool keydown " + key).c_str());
    waitForMode(mode);
    std::system(("xdotool keyup " + key + " &").c_str());
    return keyTyped();
  }

  std::string keyTyped() {
    test::waitUntil([&] { return !typed.empty(); }, 3000);
    test::spin(50);
    return typed.empty() ? "<none>" : typed.back();
  }

  bool waitForMode(std::optional<bool> mode) {
    return test::waitUntil([&] { return tap->inputMethodHangul() == mode; }, 5000);
  }

  test::InputMethodSession session;
  std::unique_ptr<X11KeyboardTap> tap;
  std::vector<std::string> typed;
};

TEST_F(InputMethodFollowerTest, FollowsFcitx5SwitchedFromOutsideOnTheUsLayout) {
  if (!installed("fcitx5")) GTEST_SKIP() << "needs fcitx5 and fcitx5-hangul (scripts/install-deps)";
  // Made before fcitx5 runs: the tap finds it when it appears.
  createTap();
  EXPECT_EQ(tap->inputMethodHangul(), std::nullopt);
  ASSERT_TRUE(session.startFcitx());
  ASSERT_TRUE(session.startEditor("fcitx"));

  EXPECT_EQ(typeKey("g"), "g");
  EXPECT_EQ(tap->inputMethodHangul(), false);

  ASSERT_TRUE(session.switchFcitx(true));
  EXPECT_EQ(typeKeyHeldUntilMode("g", true), "ㅎ");
  EXPECT_EQ(typeKey("k"), "ㅏ");
  EXPECT_EQ(tap->inputMethodHangul(), true);

  ASSERT_TRUE(session.switchFcitx(false));
  EXPECT_EQ(typeKeyHeldUntilMode("g", false), "g");
  // The Hangul key is one of fcitx5's own toggles.
  EXPECT_EQ(typeKey("Hangul"), "");
  EXPECT_EQ(typeKeyHeldUntilMode("s", true), "ㄴ");
  // ㄴ is still in composition.
  EXPECT_EQ(session.editorText(), "g하g");
}

TEST_F(InputMethodFollowerTest, Fcitx5GoingAwayLeavesTheHangulKeyRule) {
  if (!installed("fcitx5")) GTEST_SKIP() << "needs fcitx5 and fcitx5-hangul (scripts/install-deps)";
  ASSERT_TRUE(session.startFcitx());
  ASSERT_TRUE(session.startEditor("fcitx"));
  createTap();
  ASSERT_TRUE(session.switchFcitx(true));
  EXPECT_EQ(typeKeyHeldUntilMode("g", true), "ㅎ");

  session.stopFcitx();
  ASSERT_TRUE(waitForMode(std::nullopt));
  EXPECT_EQ(typeKey("g"), "g");
  std::system("setxkbmap -layout kr");
  test::spin(150);
  tap->setHangulMode(false);
  typeKey("Hangul");
  EXPECT_TRUE(tap->hangulMode());
  EXPECT_EQ(typeKey("g"), "ㅎ");

  // And it is followed again when it comes back.
  std::system("setxkbmap -layout us");
  ASSERT_TRUE(session.startFcitx());
  session.focusEditor();
  ASSERT_TRUE(waitForMode(false));
}

TEST_F(InputMethodFollowerTest, FollowsTheIBusEngineAndItsHangulMode) {
  if (!installed("ibus-daemon"))
    GTEST_SKIP() << "needs ibus and ibus-hangul (scripts/install-deps)";
  createTap();
  ASSERT_TRUE(session.startIBus());
  ASSERT_TRUE(session.startEditor("ibus"));
  ASSERT_TRUE(waitForMode(false)) << "the xkb engine composes nothing";

  ASSERT_TRUE(session.run("ibus engine hangul"));
  // The engine starts in its Latin mode; the Hangul key turns Hangul on.
  ASSERT_TRUE(waitForMode(false));
  EXPECT_EQ(typeKey("g"), "g");
  typeKey("Hangul");
  ASSERT_TRUE(waitForMode(true));
  EXPECT_EQ(typeKey("g"), "ㅎ");
  // So does Shift+Space, back off.
  typeKey("shift+space");
  ASSERT_TRUE(waitForMode(false));
  EXPECT_EQ(typeKey("s"), "s");
  typeKey("Hangul");
  ASSERT_TRUE(waitForMode(true));

  ASSERT_TRUE(session.run("ibus engine xkb:us::eng"));
  ASSERT_TRUE(waitForMode(false));
  EXPECT_EQ(typeKey("k"), "k");

  // A tap made later asks for the engine; the mode comes when it is told.
  ASSERT_TRUE(session.run("ibus engine hangul"));
  createTap();
  ASSERT_TRUE(waitForMode(std::nullopt)) << "the Hangul engine, its mode not told yet";
  typeKey("Hangul");
  ASSERT_TRUE(waitForMode(true));

  // IBus puts the engine's own layout, "kr" for Hangul, in place; once it
  // is gone the layout and the guessed mode decide again.
  session.stopIBus();
  ASSERT_TRUE(waitForMode(std::nullopt));
  EXPECT_TRUE(tap->hangulMode());
  std::system("setxkbmap -layout us");
  test::spin(150);
  EXPECT_EQ(typeKey("g"), "g");
  std::system("setxkbmap -layout kr");
  test::spin(150);
  EXPECT_EQ(typeKey("g"), "ㅎ");
}

}  // namespace
}  // namespace pv
