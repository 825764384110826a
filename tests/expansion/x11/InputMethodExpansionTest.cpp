// The tap's header first: Xlib's Status macro would break the one of Expected.h.
#include "platform/linux/X11KeyboardTap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/PasteOutput.h"
#include "model/notes/NoteV3.h"
#include "model/state/GlobalVariables.h"
#include "platform/Services.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/X11KeySynthesizer.h"
#include "platform/linux/X11Pasteboard.h"
#include "support/StoreTest.h"
#include "support/qt/EventLoop.h"
#include "support/x11/InputMethodSession.h"

namespace pv {
namespace {

bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null").c_str()) == 0;
}

// A Hangul abbreviation typed on the "us" layout through a real input method
// into a real editor, matched by the real tap and pasted in its place: the
// editor must end with the text before it and the note, nothing of the
// abbreviation and nothing less.
class InputMethodExpansionTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    services::setClock(nullptr);
    std::system("setxkbmap -layout us");
    queue = std::make_unique<QtMainQueue>();
    services::setMainQueue(queue.get());
    pasteboard = X11Pasteboard::create();
    synthesizer = X11KeySynthesizer::create();
    ASSERT_TRUE(synthesizer);
    output = std::make_unique<PasteOutput>(*pasteboard, *synthesizer, watcher);
    signIn("user-1");
    addAbbreviation("한글", "note-hangeul");
    subscription = GlobalVariables::noteToCopy().subscribe([this](const std::optional<NoteV3>& n) {
      if (n) published.push_back(n->id);
    });
    // What an earlier test published comes first.
    published.clear();
  }

  void TearDown() override {
    watcher.removeEventTap();
    subscription.cancel();
    if (pasteboard) pasteboard->clearContents();
    output.reset();
    services::setMainQueue(nullptr);
    if (std::getenv("DISPLAY")) std::system("setxkbmap -layout us");
    StoreTest::TearDown();
  }

  void addAbbreviation(const std::string& text, const std::string& noteID) {
    test::storeAbbreviation(text, noteID);
  }

  // Typed from the background, key by key, while our loop runs.
  void type(const std::string& keys) {
    std::system(("xdotool type --delay 80 '" + keys + "' &").c_str());
  }

  // Running before the user turns Hangul on, as the program does.
  void installTap() {
    watcher.installEventTap();
    ASSERT_NE(watcher.eventTap, nullptr);
    test::spin(150);
  }

  // fcitx5 and the editor, with `before` typed in it on the Latin keyboard.
  void startFcitxAfter(const std::string& before) {
    ASSERT_TRUE(session.startFcitx());
    ASSERT_TRUE(session.startEditor("fcitx"));
    installTap();
    type(before);
    ASSERT_TRUE(test::waitUntil([&] { return session.editorText() == before; }, 5000))
        << session.editorText();
  }

  // Types the abbreviation with Hangul on, then pastes the note with the
  // Delete count of the match, as the copy flow does.
  void expandAfter(const std::string& before) {
    type("gksrmf");
    ASSERT_TRUE(test::waitUntil([&] { return !published.empty(); }, 8000))
        << "editor shows " << session.editorText();
    EXPECT_EQ(published, std::vector<std::string>{"note-hangeul"});
    // 한 committed, 글 still in composition with three keys.
    EXPECT_EQ(watcher.pendingDeleteCount, 4)
        << "buffer " << watcher.typedBuffer << " editor " << session.editorText();
    output->finalHTMLText = "<b>NOTE</b>";
    output->finalPlainText = "NOTE";
    output->pasteFinalContent(watcher.pendingDeleteCount);
    EXPECT_TRUE(test::waitUntil([&] { return session.editorText() == before + "NOTE"; }, 5000))
        << "editor shows " << session.editorText();
  }

  test::InputMethodSession session;
  std::unique_ptr<QtMainQueue> queue;
  std::unique_ptr<X11Pasteboard> pasteboard;
  std::unique_ptr<X11KeySynthesizer> synthesizer;
  AbbreviationWatcher watcher{X11KeyboardTap::create};
  std::unique_ptr<PasteOutput> output;
  Subscription subscription;
  std::vector<std::string> published;
};

TEST_F(InputMethodExpansionTest, HangulAbbreviationExpandsAfterOtherTextUnderFcitx5) {
  if (!installed("fcitx5")) GTEST_SKIP() << "needs fcitx5 and fcitx5-hangul (scripts/install-deps)";
  startFcitxAfter("ab ");
  // A syllable the input method composed before must stay too.
  ASSERT_TRUE(session.switchFcitx(true));
  type("rk ");
  ASSERT_TRUE(test::waitUntil([&] { return session.editorText() == "ab 가 "; }, 5000))
      << session.editorText();
  expandAfter("ab 가 ");
}

// Hangul typed after the match while the note renders: 하 committed by the
// space, then the space and 하 deleted, leave the target as the match did.
// The paste's Deletes take the two syllables of the abbreviation and
// nothing of the text before it.
TEST_F(InputMethodExpansionTest, HangulTypedAfterTheMatchIsDeletedAsTheTargetShowsIt) {
  if (!installed("fcitx5")) GTEST_SKIP() << "needs fcitx5 and fcitx5-hangul (scripts/install-deps)";
  startFcitxAfter("ab ");
  ASSERT_TRUE(session.switchFcitx(true));
  type("gksrmf");
  ASSERT_TRUE(test::waitUntil([&] { return !published.empty(); }, 8000))
      << "editor shows " << session.editorText();
  std::shared_ptr<TypedAfterMatch> typed = watcher.lastMatchTyping;
  ASSERT_TRUE(typed);
  std::system("(xdotool type --delay 80 'gk '; xdotool key --delay 80 BackSpace BackSpace) &");
  ASSERT_TRUE(test::waitUntil(
      [&] { return typed->keysToTypeAgain().size() == 5 && session.editorText() == "ab 한글"; },
      8000))
      << typed->keysToTypeAgain().size() << " keys seen; editor shows " << session.editorText();
  test::spin(300);
  const int deletes = typed->deleteCount();
  EXPECT_EQ(deletes, 2);
  typed->stopFollowing();

  for (int i = 0; i < deletes; ++i) {
    synthesizer->postKey(keycode::kDelete, 0, true);
    synthesizer->postKey(keycode::kDelete, 0, false);
    test::spin(100);
  }
  EXPECT_TRUE(test::waitUntil([&] { return session.editorText() == "ab "; }, 5000))
      << "editor shows " << session.editorText();
  test::spin(500);
  EXPECT_EQ(session.editorText(), "ab ") << "a Delete too many";
}

TEST_F(InputMethodExpansionTest, HangulAbbreviationExpandsAfterOtherTextUnderIBus) {
  if (!installed("ibus-daemon"))
    GTEST_SKIP() << "needs ibus and ibus-hangul (scripts/install-deps)";
  ASSERT_TRUE(session.startIBus());
  ASSERT_TRUE(session.startEditor("ibus"));
  installTap();
  type("ab ");
  ASSERT_TRUE(test::waitUntil([&] { return session.editorText() == "ab "; }, 5000))
      << session.editorText();
  ASSERT_TRUE(session.run("ibus engine hangul"));
  test::spin(300);
  std::system("xdotool key Hangul");
  test::spin(300);
  expandAfter("ab ");
}

}  // namespace
}  // namespace pv
