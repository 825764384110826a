#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/PasteOutput.h"
#include "platform/Services.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/X11KeySynthesizer.h"
#include "platform/linux/X11Pasteboard.h"
#include "support/qt/EventLoop.h"
#include "support/qt/GuiApplication.h"
#include "support/x11/ClipboardManager.h"
#include "support/x11/ClipboardOwner.h"
#include "support/x11/SelectionRequestor.h"
#include "support/x11/Xclip.h"

namespace pv {
namespace {

const auto* const kGui = ::testing::AddGlobalTestEnvironment(new test::GuiApplicationEnvironment);

using Clock = std::chrono::steady_clock;
using test::SelectionRequestor;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The real pasteboard, with every fetch the paste hears noted on its way.
class WatchedPasteboard final : public Pasteboard {
 public:
  explicit WatchedPasteboard(Pasteboard& inner) : inner_(inner) {}
  void clearContents(Selection selection) override { inner_.clearContents(selection); }
  void writeItems(const std::vector<PasteboardItem>& items, Selection selection) override {
    inner_.writeItems(items, selection);
  }
  PasteboardContents readContents(Selection selection,
                                  const PasteboardReadLimits& limits) override {
    return inner_.readContents(selection, limits);
  }
  void setFetchedHandler(std::function<void(const PasteboardFetch&)> handler) override {
    inner_.setFetchedHandler([this, handler](const PasteboardFetch& fetch) {
      fetches.push_back(fetch);
      if (handler) handler(fetch);
    });
  }
  bool anotherClientFetched() const {
    for (const auto& fetch : fetches) {
      if (!fetch.byFocusedApplication) return true;
    }
    return false;
  }

  std::vector<PasteboardFetch> fetches;

 private:
  Pasteboard& inner_;
};

// The paste's clipboard on the test display beside what reads it: a
// clipboard manager, and targets that read late or slowly, each the
// focused application with a window of its own.
class PasteClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    queue = std::make_unique<QtMainQueue>();
    services::setMainQueue(queue.get());
    pasteboard = X11Pasteboard::create();
    ASSERT_TRUE(pasteboard);
    synthesizer = X11KeySynthesizer::create();
    ASSERT_TRUE(synthesizer);
    watched = std::make_unique<WatchedPasteboard>(*pasteboard);
    output = std::make_unique<PasteOutput>(*watched, *synthesizer, watcher);
    owner = std::make_unique<test::ClipboardOwner>(
        std::map<std::string, std::string>{{"UTF8_STRING", "mine"}, {"text/html", "<i>mine</i>"}});
    ASSERT_TRUE(owner->started());
    test::spin(50);
  }
  void TearDown() override {
    output.reset();
    if (pasteboard) pasteboard->clearContents();
    services::setMainQueue(nullptr);
  }

  Clock::time_point paste(const std::string& html, const std::string& plain) {
    output->finalHTMLText = html;
    output->finalPlainText = plain;
    output->pasteFinalContent(0);
    return Clock::now();
  }
  // What the clipboard offers as plain text now, read without fetching.
  std::optional<std::string> offered() { return pasteboard->data("text/plain"); }
  std::optional<std::string> read(SelectionRequestor& target, const std::string& type) {
    target.read(type);
    test::waitUntil([&] { return target.done(); }, 10000);
    return target.bytes();
  }

  std::unique_ptr<QtMainQueue> queue;
  std::unique_ptr<X11Pasteboard> pasteboard;
  std::unique_ptr<WatchedPasteboard> watched;
  std::unique_ptr<X11KeySynthesizer> synthesizer;
  AbbreviationWatcher watcher{nullptr};
  std::unique_ptr<PasteOutput> output;
  std::unique_ptr<test::ClipboardOwner> owner;
};

// CopyQ reads every new clipboard at once; a target that reads its paste
// 400 ms after the chord must still get the note, not the user's contents.
TEST_F(PasteClipboardTest, WithCopyQRunningATargetThatReadsLateGetsTheNote) {
  test::ClipboardManager copyq(test::ClipboardManager::Kind::copyq);
  ASSERT_TRUE(copyq.ready()) << "CopyQ did not start (scripts/install-deps)";
  SelectionRequestor target({.takeFocus = true});
  ASSERT_TRUE(target.focused());
  owner = std::make_unique<test::ClipboardOwner>(
      std::map<std::string, std::string>{{"UTF8_STRING", "mine"}, {"text/html", "<i>mine</i>"}});
  // CopyQ now and then takes five seconds over the user's contents, and
  // reads no new offer meanwhile: the paste comes once it has them.
  ASSERT_TRUE(test::waitUntil([&] { return copyq.newest() == "mine"; }, 15000));

  auto chord = paste("<p>Late note</p>", "Late note");
  // CopyQ reads it at once: within a few tenths of a second on a busy
  // machine, still well before the write-back's ceiling.
  ASSERT_TRUE(test::waitUntil([&] { return watched->anotherClientFetched(); }, 800));
  double copyqRead = since(chord);
  // The target reads after it, 0.4 s after the chord at the earliest.
  double late = std::max(0.4, copyqRead + 0.05);
  test::waitUntil([&] { return since(chord) >= late; }, 1000);
  EXPECT_EQ(read(target, "text/html"), "\xEF\xBB\xBF<p>Late note</p>");
  EXPECT_TRUE(test::waitUntil([&] { return offered() == "mine"; }, 1000));
  EXPECT_LT(since(chord), PasteOutput::kRestoreNoLaterThan);
  EXPECT_EQ(test::xclipRead("text/html"), "<i>mine</i>");
  RecordProperty("copyq_read_ms", static_cast<int>(copyqRead * 1000));
}

// The mark that keeps histories clean is there while the note is, and the
// user's contents come back without it.
TEST_F(PasteClipboardTest, TheNoteIsMarkedForHistoriesAndTheUsersContentsAreNot) {
  SelectionRequestor target({.takeFocus = true});
  paste("<p>Marked</p>", "Marked");
  std::optional<std::string> targets = test::xclipRead("TARGETS");
  ASSERT_TRUE(targets);
  EXPECT_NE(targets->find("x-kde-passwordManagerHint"), std::string::npos) << *targets;
  EXPECT_EQ(test::xclipRead("x-kde-passwordManagerHint"), "secret");
  EXPECT_EQ(read(target, "UTF8_STRING"), "Marked");
  ASSERT_TRUE(test::waitUntil([&] { return offered() == "mine"; }, 2000));
  targets = test::xclipRead("TARGETS");
  ASSERT_TRUE(targets);
  EXPECT_EQ(targets->find("x-kde-passwordManagerHint"), std::string::npos) << *targets;
  EXPECT_EQ(test::xclipRead("x-kde-passwordManagerHint"), std::nullopt);
}

// A large note goes by INCR; a target that takes its chunks slowly keeps
// it on the clipboard to the last one, past the second after the chord
// since each chunk counts, and the next paste waits for it too.
TEST_F(PasteClipboardTest, ATargetReadingALargeNoteSlowlyKeepsItToTheLastChunk) {
  std::string large = "<p>" + std::string(6 * X11Pasteboard::kIncrChunk, 'a') + "</p>";
  SelectionRequestor target({.takeFocus = true, .chunkPauseMs = 300});
  auto chord = paste(large, "large");
  target.read("text/html");
  test::spin(100);
  paste("<p>next</p>", "next");
  bool heldToTheEnd = test::waitUntil([&] { return target.done() || offered() != "large"; }, 10000);
  ASSERT_TRUE(heldToTheEnd);
  ASSERT_TRUE(target.done()) << "the clipboard changed " << since(chord) << " s after the chord";
  double ended = since(chord);
  EXPECT_GT(ended, 1.5) << "each chunk was to take 300 ms";
  ASSERT_TRUE(target.bytes());
  EXPECT_TRUE(*target.bytes() == "\xEF\xBB\xBF" + large) << "the note arrived whole";
  EXPECT_TRUE(test::waitUntil([&] { return offered() == "next"; }, 1000));
  EXPECT_EQ(read(target, "UTF8_STRING"), "next");
  EXPECT_TRUE(test::waitUntil([&] { return offered() == "mine"; }, 1000));

  // A target that stops taking chunks: the clipboard comes back a second
  // after its last one.
  SelectionRequestor stuck({.takeFocus = true, .chunkPauseMs = 600, .stallAfterChunks = 2});
  chord = paste(large, "large");
  stuck.read("text/html");
  ASSERT_TRUE(test::waitUntil([&] { return stuck.done(); }, 5000));
  double lastChunk = since(chord);
  ASSERT_TRUE(test::waitUntil([&] { return offered() == "mine"; }, 3000));
  double restored = since(chord);
  EXPECT_GT(restored, PasteOutput::kRestoreNoLaterThan + 0.2) << "not the ceiling from the chord";
  EXPECT_GE(restored, lastChunk + PasteOutput::kRestoreNoLaterThan - 0.05);
  EXPECT_LT(restored, lastChunk + PasteOutput::kRestoreNoLaterThan + 0.5);
}

}  // namespace
}  // namespace pv
