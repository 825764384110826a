#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/PasteOutput.h"
#include "platform/Services.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/X11KeySynthesizer.h"
#include "platform/linux/X11KeyboardTap.h"
#include "platform/linux/X11Pasteboard.h"
#include "support/qt/EventLoop.h"
#include "support/qt/GuiApplication.h"
#include "support/x11/ClipboardOwner.h"
#include "support/x11/SelectionRequestor.h"
#include "support/x11/Xclip.h"

namespace pv {
namespace {

const auto* const kGui = ::testing::AddGlobalTestEnvironment(new test::GuiApplicationEnvironment);

using Clock = std::chrono::steady_clock;
using test::xclipRead;
using Targets = std::map<std::string, std::string>;

const std::string kBOM = "\xEF\xBB\xBF";

const KeyEvent& record(KeyboardTap*, uint32_t type, const KeyEvent& event, void* userInfo) {
  if (type == keyevent::kKeyUp) static_cast<std::vector<KeyEvent>*>(userInfo)->push_back(event);
  return event;
}

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The paste on the test display: the Qt clipboard, XTest keys, the Qt main
// queue; other X clients read the clipboard and watch the keys.
class PasteOutputX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    std::system("setxkbmap -layout us");
    queue = std::make_unique<QtMainQueue>();
    services::setMainQueue(queue.get());
    pasteboard = X11Pasteboard::create();
    synthesizer = X11KeySynthesizer::create();
    ASSERT_TRUE(synthesizer);
    output = std::make_unique<PasteOutput>(*pasteboard, *synthesizer, watcher);
    target = std::make_unique<test::SelectionRequestor>(
        test::SelectionRequestor::Options{.takeFocus = true});
    ASSERT_TRUE(target->focused());
  }
  void TearDown() override {
    if (pasteboard) pasteboard->clearContents();
    output.reset();
    services::setMainQueue(nullptr);
  }

  void userCopied(Targets targets) {
    owner = std::make_unique<test::ClipboardOwner>(std::move(targets));
    ASSERT_TRUE(owner->started());
    // Qt learns of the new owner, and its time, from the event loop.
    test::spin(50);
  }

  // Pastes a note whose texts are ready; gives the moment the chord was
  // posted.
  Clock::time_point paste(const std::string& html, const std::string& plain, int typed) {
    watcher.pendingDeleteCount = typed;
    output->finalHTMLText = html;
    output->finalPlainText = plain;
    output->pasteFinalContent();
    return Clock::now();
  }

  // The focused application pastes: reads the type as a target does (a
  // read by any other client is a clipboard manager's, not the paste).
  std::optional<std::string> targetRead(const std::string& type) {
    target->read(type);
    test::waitUntil([&] { return target->done(); }, 5000);
    return target->bytes();
  }

  // Seconds after `chord` at which the program's offer turned back into the
  // user's plain text, read without fetching; negative when it did not
  // within `limit`.
  double restoredAfter(Clock::time_point chord, const std::string& plain, double limit = 3) {
    bool back = test::waitUntil([&] { return pasteboard->data("text/plain") == plain; },
                                static_cast<int>(limit * 1000));
    return back ? since(chord) : -1;
  }

  std::unique_ptr<QtMainQueue> queue;
  std::unique_ptr<X11Pasteboard> pasteboard;
  std::unique_ptr<X11KeySynthesizer> synthesizer;
  AbbreviationWatcher watcher{nullptr};
  std::unique_ptr<PasteOutput> output;
  std::unique_ptr<test::ClipboardOwner> owner;
  std::unique_ptr<test::SelectionRequestor> target;
};

TEST_F(PasteOutputX11Test, TargetReadsTheExpansionThenTheUsersContentsComeBack) {
  std::vector<KeyEvent> keys;
  auto created = X11KeyboardTap::create(record, &keys);
  ASSERT_TRUE(created.ok());
  std::unique_ptr<KeyboardTap> tap = std::move(created.value());
  tap->addToMainLoop();
  tap->setEnabled(true);
  test::spin(100);
  userCopied({{"UTF8_STRING", "mine"}, {"text/html", "<i>mine</i>"}});

  auto chord = paste("<p>Hi <img src=https://a></p>", "Hi", 6);
  EXPECT_EQ(
      targetRead("text/html"),
      kBOM +
          "<p>Hi <img src=https://a style=\"max-width: 100%; height: auto; display: block;\"></p>");
  double restored = restoredAfter(chord, "mine");
  EXPECT_GE(restored, PasteOutput::kRestoreNoEarlierThan);
  EXPECT_LT(restored, PasteOutput::kRestoreNoLaterThan);
  EXPECT_EQ(xclipRead("text/plain"), "mine");
  EXPECT_EQ(xclipRead("text/html"), "<i>mine</i>");

  // Six Deletes and the chord reached the other client, in order, with
  // nothing else.
  test::waitUntil([&] { return keys.size() >= 7; }, 3000);
  test::spin(100);
  ASSERT_EQ(keys.size(), 7u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(keys[i].keyCode, keycode::kDelete);
    EXPECT_EQ(keys[i].flags, 0u);
  }
  EXPECT_EQ(keys[6].keyCode, keycode::kV);
  EXPECT_EQ(keys[6].flags, keyflag::kControl);

  // A target that takes the plain text gets the expansion's.
  chord = paste("<p>Two</p>", "Two", 0);
  EXPECT_EQ(targetRead("text/plain"), "Two");
  EXPECT_GT(restoredAfter(chord, "mine"), 0);
  EXPECT_EQ(xclipRead("text/html"), "<i>mine</i>");
}

// As a web page seen here does: its paste handler reads the plain text and
// the HTML, then the editor the HTML again, a few milliseconds apart; here
// half a second after the chord.
TEST_F(PasteOutputX11Test, WriteBackWaitsForALateTargetToFinishReading) {
  userCopied({{"UTF8_STRING", "mine"}});
  auto chord = paste("<p>Late</p>", "Late", 3);
  test::spin(500);
  EXPECT_EQ(pasteboard->data("text/plain"), "Late");
  std::vector<std::optional<std::string>> read;
  for (const char* type : {"text/plain", "text/html", "text/html"}) {
    if (!read.empty()) test::spin(10);
    read.push_back(targetRead(type));
  }
  double lastFetch = since(chord);
  EXPECT_EQ(read, (std::vector<std::optional<std::string>>{"Late", kBOM + "<p>Late</p>",
                                                           kBOM + "<p>Late</p>"}));
  double restored = restoredAfter(chord, "mine");
  EXPECT_GE(restored, lastFetch);
  EXPECT_LT(restored, PasteOutput::kRestoreNoLaterThan + 0.2);
  EXPECT_EQ(xclipRead("text/plain"), "mine");
}

TEST_F(PasteOutputX11Test, WriteBackGivesUpWaitingAtTheCeiling) {
  userCopied({{"UTF8_STRING", "mine"}, {"text/html", "<i>mine</i>"}});
  auto chord = paste("<p>Unread</p>", "Unread", 2);
  double restored = restoredAfter(chord, "mine");
  EXPECT_GE(restored, PasteOutput::kRestoreNoLaterThan);
  EXPECT_LT(restored, PasteOutput::kRestoreNoLaterThan + 0.5);
  EXPECT_EQ(xclipRead("text/html"), "<i>mine</i>");
}

TEST_F(PasteOutputX11Test, AnImageOnTheClipboardSurvivesByteForByte) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\xff", 18);
  userCopied({{"image/png", png}});
  auto chord = paste("<p>x</p>", "x", 1);
  EXPECT_EQ(targetRead("text/plain"), "x");
  ASSERT_TRUE(
      test::waitUntil([&] { return pasteboard->data("text/plain") == std::nullopt; }, 3000));
  EXPECT_LT(since(chord), PasteOutput::kRestoreNoLaterThan);
  EXPECT_EQ(xclipRead("image/png"), png);
}

}  // namespace
}  // namespace pv
