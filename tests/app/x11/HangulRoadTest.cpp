/*
 * Drives an abbreviation expansion with Korean input from end to end. A note and its Hangul
 * abbreviation are stored, and an AppDelegate runs with the real X11 keyboard tap, clipboard and
 * key synthesizer. An editor in another process receives keys that xdotool types through fcitx5 or
 * IBus. Each test starts an input method and first checks that plain text reaches the editor. It
 * then switches to Hangul, types the abbreviation and expects the note's text in its place.
 * TearDown frees the delegate before the clipboard and keys it was given.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/AppDelegate.h"
#include "app/x11/DisplayServicesTest.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/text/Hangul.h"
#include "platform/Services.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/X11KeySynthesizer.h"
#include "platform/linux/X11KeyboardTap.h"
#include "platform/linux/X11Pasteboard.h"
#include "platform/memory/MemoryAccessibility.h"
#include "platform/memory/MemoryLoginItems.h"
#include "support/qt/EventLoop.h"
#include "support/x11/InputMethodSession.h"

namespace pv {
namespace {

using nlohmann::json;

// Shared by the web view load and every editor-text wait in this file.
constexpr int kTimeoutMs = 10000;

// The whole road with Korean typed through fcitx5 on the "us" layout, or
// through IBus (which puts its own "kr" layout in place): the
// delegate with the real tap, editor page, clipboard and keys; an editor of
// another process typing through the input method stands for the target.
class HangulRoadTest : public test::DisplayServicesTest<DesktopWorkspace> {
 protected:
  void SetUp() override {
    DisplayServicesTest::SetUp();
    // A skipped base SetUp has installed no services, so nothing below may run.
    if (IsSkipped()) return;
    // Each test starts on the us layout, since IBus puts its own layout in place. TearDown
    // restores us.
    std::system("setxkbmap -layout us");
    pasteboard = X11Pasteboard::create();
    keys = X11KeySynthesizer::create();
    ASSERT_NE(keys, nullptr);
    signIn("user-1");
    NoteV3 note;
    note.id = "note-hangeul";
    note.title = "Hangeul";
    json text = {{"type", "text"}, {"text", "Hello"}};
    note.contentJSONString =
        json{{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {text}}}}}}.dump();
    note.saveObject();
    AbbrV3 abbr;
    abbr.noteID = note.id;
    abbr.userID = "user-1";
    abbr.text = "한글";
    // decomposedText is derived from text with decomposeHangul, so the two stored fields always
    // agree.
    abbr.decomposedText = decomposeHangul(abbr.text);
    abbr.saveObject();

    delegate = std::make_unique<AppDelegate>(
        X11KeyboardTap::create, std::vector<std::string>{"pravik", "--launchedAtLogin"});
    // Called before launching so expansions go through these objects. They outlive the delegate
    // because TearDown resets the delegate first.
    delegate->usePasteOutput(*pasteboard, *keys);
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(test::waitUntil([&] { return delegate->webView && delegate->webView->isLoaded(); },
                                kTimeoutMs));
  }
  void TearDown() override {
    delegate.reset();
    keys.reset();
    pasteboard.reset();
    if (std::getenv("DISPLAY")) std::system("setxkbmap -layout us");
    DisplayServicesTest::TearDown();
  }

  // Typed from the background, key by key, while our loop runs.
  static void type(const std::string& keys) {
    // The trailing & returns at once, so the Qt loop keeps running while keys arrive 80 ms apart.
    // The text is wrapped in single quotes for the shell.
    std::system(("xdotool type --delay 80 '" + keys + "' &").c_str());
  }

  test::InputMethodSession session;
  std::unique_ptr<X11Pasteboard> pasteboard;
  std::unique_ptr<X11KeySynthesizer> keys;
  std::unique_ptr<AppDelegate> delegate;
};

bool installed(const char* program) {
  // command -v exits 0 only when the program is found.
  return std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) == 0;
}

TEST_F(HangulRoadTest, AHangulAbbreviationTypedThroughFcitx5IsReplacedByItsNote) {
  if (!installed("fcitx5")) GTEST_SKIP() << "needs fcitx5 and fcitx5-hangul (scripts/install-deps)";
  ASSERT_TRUE(session.startFcitx());
  ASSERT_TRUE(session.startEditor("fcitx"));
  type("Hi ");
  // Plain typing is checked first, so a later failure points at Hangul handling rather than at the
  // editor or input method.
  ASSERT_TRUE(test::waitUntil([&] { return session.editorText() == "Hi "; }, kTimeoutMs))
      << session.editorText();
  ASSERT_TRUE(session.switchFcitx(true));
  type("rk gksrmf");
  // The expected text keeps "Hi " and the syllable typed before the space. The note's "Hello"
  // stands where the abbreviation was typed.
  EXPECT_TRUE(test::waitUntil([&] { return session.editorText() == "Hi 가 Hello"; }, kTimeoutMs))
      << session.editorText();
}

TEST_F(HangulRoadTest, AHangulAbbreviationTypedThroughIBusIsReplacedByItsNote) {
  if (!installed("ibus-daemon"))
    GTEST_SKIP() << "needs ibus and ibus-hangul (scripts/install-deps)";
  ASSERT_TRUE(session.startIBus());
  ASSERT_TRUE(session.startEditor("ibus"));
  type("Hi ");
  ASSERT_TRUE(test::waitUntil([&] { return session.editorText() == "Hi "; }, kTimeoutMs))
      << session.editorText();
  // For IBus the hangul engine is selected and the Hangul key then switches it on. The 300 ms
  // spins let each change settle before the next.
  ASSERT_TRUE(session.run("ibus engine hangul"));
  test::spin(300);
  std::system("xdotool key Hangul");
  test::spin(300);
  type("rk gksrmf");
  EXPECT_TRUE(test::waitUntil([&] { return session.editorText() == "Hi 가 Hello"; }, kTimeoutMs))
      << session.editorText();
}

}  // namespace
}  // namespace pv
