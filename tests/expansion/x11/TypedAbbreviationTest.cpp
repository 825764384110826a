#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "expansion/AbbreviationWatcher.h"
#include "model/notes/NoteV3.h"
#include "model/state/GlobalVariables.h"
#include "platform/Services.h"
#include "platform/linux/X11KeyboardTap.h"
#include "support/StoreTest.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The road from keys typed into the X display to the published note, with
// the real tap, the real store and the system clock.
class TypedAbbreviationTest : public test::StoreTest {
 protected:
  static void SetUpTestSuite() { test::ensureApplication(); }

  void SetUp() override {
    StoreTest::SetUp();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    services::setClock(nullptr);
    run("setxkbmap -layout us");
    signIn("user-1");
    subscription = GlobalVariables::noteToCopy().subscribe([this](const std::optional<NoteV3>& n) {
      if (n) published.push_back(n->id);
    });
    published.clear();
    watcher.installEventTap();
    ASSERT_NE(watcher.eventTap, nullptr);
    test::spin(150);
  }

  void TearDown() override {
    watcher.removeEventTap();
    subscription.cancel();
    if (std::getenv("DISPLAY")) std::system("setxkbmap -layout us");
    StoreTest::TearDown();
  }

  void addAbbreviation(const std::string& text, const std::string& noteID) {
    test::storeAbbreviation(text, noteID);
  }

  // Runs the main loop until the condition holds, then a little longer so
  // that anything surplus would show.
  static void waitUntil(const std::function<bool()>& condition) {
    test::waitUntil(condition, 5000);
    test::spin(100);
  }

  void waitForPublished(size_t count) {
    waitUntil([&] { return published.size() >= count; });
  }

  AbbreviationWatcher watcher{X11KeyboardTap::create};
  Subscription subscription;
  std::vector<std::string> published;
};

TEST_F(TypedAbbreviationTest, AbbreviationTypedInTheDisplayPublishesItsNote) {
  addAbbreviation("sig", "note-sig");
  run("xdotool type --delay 30 'xsig sig'");
  waitForPublished(1);
  // "xsig" does not match; after the space "sig" does, on its last letter.
  EXPECT_EQ(published, std::vector<std::string>{"note-sig"});
  EXPECT_EQ(watcher.pendingDeleteCount, 3);
  EXPECT_EQ(watcher.typedBuffer, "");
}

// A leading mark keeps an abbreviation out of ordinary words: the tap takes
// the mark as a character of the abbreviation, and the word alone matches
// nothing.
TEST_F(TypedAbbreviationTest, AnAbbreviationLedByAMarkMatchesOnlyWithIt) {
  addAbbreviation(";sig", "note-sig");
  addAbbreviation("/addr", "note-addr");
  run("xdotool type --delay 30 'signal sig address ;sig'");
  waitForPublished(1);
  EXPECT_EQ(published, std::vector<std::string>{"note-sig"});
  EXPECT_EQ(watcher.pendingDeleteCount, 4);
  run("xdotool type --delay 30 ' /addr'");
  waitForPublished(2);
  EXPECT_EQ(published, (std::vector<std::string>{"note-sig", "note-addr"}));
  EXPECT_EQ(watcher.pendingDeleteCount, 5);
}

TEST_F(TypedAbbreviationTest, ControlChordInTheMiddleStopsTheMatch) {
  addAbbreviation("sig", "note-sig");
  run("xdotool type --delay 30 si");
  run("xdotool keydown ctrl key a keyup ctrl");
  run("xdotool type --delay 30 g");
  waitUntil([&] { return watcher.typedBuffer == "g"; });
  EXPECT_TRUE(published.empty());
  EXPECT_EQ(watcher.typedBuffer, "g");
}

TEST_F(TypedAbbreviationTest, HangulAbbreviationTypedOnAKoreanLayout) {
  addAbbreviation("한글", "note-hangeul");
  run("setxkbmap -layout kr");
  test::spin(100);
  run("xdotool key Hangul");
  run("xdotool type --delay 30 gksrmf");
  waitForPublished(1);
  EXPECT_EQ(published, std::vector<std::string>{"note-hangeul"});
  // The input method shows 한 and 글 in composition: 1 + 3 keys.
  EXPECT_EQ(watcher.pendingDeleteCount, 4);
}

}  // namespace
}  // namespace pv
