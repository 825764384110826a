#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

using test::xclipRead;
using Entries = std::vector<std::pair<std::string, std::string>>;
using Stage = PasteboardFetch::Stage;

// Bytes of every value, zeros included.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  return bytes;
}

// The real selections of the test display, read and written by other X
// clients.
class X11PasteboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    pasteboard = X11Pasteboard::create();
    ASSERT_TRUE(pasteboard);
  }
  void TearDown() override {
    if (!pasteboard) return;
    pasteboard->clearContents(Selection::clipboard);
    pasteboard->clearContents(Selection::primary);
  }

  void listen() {
    pasteboard->setFetchedHandler(
        [this](const PasteboardFetch& fetch) { fetches.push_back(fetch); });
  }
  // Lets Qt see another client's change of owner before the next step.
  static void settle() { test::spin(50); }

  std::unique_ptr<X11Pasteboard> pasteboard;
  std::vector<PasteboardFetch> fetches;
};

TEST_F(X11PasteboardTest, OtherClientsReadTheMergedOfferUnderEveryTextName) {
  pasteboard->writeItems({{{{"text/html", "<b>é€</b>"}, {"text/plain", "é€"}}},
                          {{{"text/plain", "second"}, {"text/x-other", "x"}}}});
  EXPECT_EQ(xclipRead("text/html"), "<b>é€</b>");
  EXPECT_EQ(xclipRead("text/plain"), "é€");
  EXPECT_EQ(xclipRead("UTF8_STRING"), "é€");
  EXPECT_EQ(xclipRead("TEXT"), "é€");
  EXPECT_EQ(xclipRead("text/plain;charset=utf-8"), "é€");
  EXPECT_EQ(xclipRead("STRING"), "\xe9?");
  EXPECT_EQ(xclipRead("text/x-other"), "x");
  EXPECT_EQ(xclipRead("image/png"), std::nullopt);
  // The program's own reads see the same offer.
  EXPECT_EQ(pasteboard->data("text/plain"), "é€");

  pasteboard->clearContents();
  EXPECT_EQ(pasteboard->data("text/plain"), std::nullopt);
  // The selection goes once the event loop turns, unless an offer comes first.
  settle();
  EXPECT_EQ(test::clipboardOwnerWindow(), 0u);
  EXPECT_EQ(xclipRead("text/plain"), std::nullopt);
  EXPECT_EQ(pasteboard->data("text/plain"), std::nullopt);
  // An empty list offers nothing.
  pasteboard->writeItems({{{{"text/plain", "a"}}}});
  pasteboard->writeItems({});
  settle();
  EXPECT_EQ(test::clipboardOwnerWindow(), 0u);

  // PRIMARY is a selection of its own.
  pasteboard->writeItems({{{{"text/plain", "primary"}}}}, Selection::primary);
  test::SelectionRequestor terminal;
  terminal.read("UTF8_STRING", "PRIMARY");
  ASSERT_TRUE(test::waitUntil([&] { return terminal.done(); }, 5000));
  EXPECT_EQ(terminal.bytes(), "primary");
  EXPECT_EQ(xclipRead("text/plain"), std::nullopt);
  // The time it took the selection, as a 32-bit item.
  terminal.read("TIMESTAMP", "PRIMARY");
  ASSERT_TRUE(test::waitUntil([&] { return terminal.done(); }, 5000));
  ASSERT_TRUE(terminal.bytes());
  EXPECT_EQ(terminal.bytes()->size(), sizeof(long));
  EXPECT_NE(*terminal.bytes(), std::string(sizeof(long), '\0'));
}

// xfce4-clipman takes a selection left without an owner over with what it
// kept last: an offer replaced by a clear and a new one must never be
// without its owner, or the old contents come back in place of the new.
TEST_F(X11PasteboardTest, WithClipmanRunningAClearedAndReplacedOfferStaysTheProgramsOwn) {
  test::ClipboardManager clipman(test::ClipboardManager::Kind::clipman);
  ASSERT_TRUE(clipman.ready()) << "xfce4-clipman did not start (scripts/install-deps)";
  pasteboard->writeItems({{{{"text/plain", "old"}, {"text/html", "<i>old</i>"}}}});
  // It has kept the old offer.
  test::spin(500);
  // The manager takes over only now and then: a run of replacements.
  for (int i = 1; i <= 12; ++i) {
    std::string next = "offer " + std::to_string(i);
    SCOPED_TRACE(next);
    pasteboard->clearContents();
    pasteboard->writeItems({{{{"text/plain", next}}}});
    test::spin(250);
    ASSERT_EQ(pasteboard->data("text/plain"), next) << "the program lost the clipboard";
    EXPECT_EQ(xclipRead("UTF8_STRING"), next);
  }
}

// The program ends owning PRIMARY (the user's selection written back after
// an xterm paste): it lets go of it, so that Qt does not try to hand it to
// a manager that never answers, which held the end up for 5 s.
TEST_F(X11PasteboardTest, PrimaryGoesWithThePasteboard) {
  pasteboard->writeItems({{{{"text/plain", "selected"}}}}, Selection::primary);
  ASSERT_TRUE(QGuiApplication::clipboard()->ownsSelection());
  pasteboard.reset();
  EXPECT_FALSE(QGuiApplication::clipboard()->ownsSelection());
  EXPECT_EQ(xclipRead("UTF8_STRING", "primary"), std::nullopt);
}

// A paste is the focused window's client reading; a clipboard manager, or
// any other client, reads as well but is told apart.
TEST_F(X11PasteboardTest, FetchesTellTheFocusedApplicationFromOtherClients) {
  test::SelectionRequestor target({.takeFocus = true});
  ASSERT_TRUE(target.focused());
  pasteboard->writeItems({{{{"text/html", "<p>x</p>"}, {"text/plain", "x"}}}});
  listen();
  EXPECT_TRUE(xclipRead("TARGETS"));
  EXPECT_EQ(pasteboard->data("text/html"), "<p>x</p>");
  EXPECT_EQ(xclipRead("text/x-none"), std::nullopt);
  test::spin(50);
  EXPECT_TRUE(fetches.empty()) << "TARGETS, own reads and refusals are no fetch";

  EXPECT_EQ(xclipRead("text/html"), "<p>x</p>");
  target.read("UTF8_STRING");
  ASSERT_TRUE(test::waitUntil([&] { return fetches.size() == 2 && target.done(); }, 3000));
  EXPECT_EQ(target.bytes(), "x");
  EXPECT_EQ(fetches[0].type, "text/html");
  EXPECT_FALSE(fetches[0].byFocusedApplication);
  EXPECT_EQ(fetches[1].type, "text/plain");
  EXPECT_TRUE(fetches[1].byFocusedApplication);
  for (const auto& fetch : fetches) {
    EXPECT_EQ(fetch.stage, Stage::whole);
    EXPECT_EQ(fetch.selection, Selection::clipboard);
  }

  // A new offer drops the handler of the old one; so does losing the
  // clipboard to another client.
  pasteboard->writeItems({{{{"text/plain", "y"}}}});
  EXPECT_EQ(xclipRead("UTF8_STRING"), "y");
  pasteboard->setFetchedHandler([&](const PasteboardFetch&) { FAIL() << "after the takeover"; });
  {
    test::ClipboardOwner other(std::map<std::string, std::string>{{"UTF8_STRING", "theirs"}});
    settle();
    EXPECT_EQ(pasteboard->data("text/plain"), "theirs");
    EXPECT_EQ(xclipRead("UTF8_STRING"), "theirs");
  }
  test::spin(50);
  EXPECT_EQ(fetches.size(), 2u);
}

// LibreOffice reads the clipboard on an X connection of its own: a
// requestor of the focused window's process is the target all the same, one
// of another process is not.
TEST_F(X11PasteboardTest, AnotherConnectionOfTheFocusedProcessIsTheTarget) {
  test::SelectionRequestor focused({.takeFocus = true});
  ASSERT_TRUE(focused.focused());
  test::SelectionRequestor sameProcess;
  pasteboard->writeItems({{{{"text/plain", "x"}}}});
  listen();
  sameProcess.read("UTF8_STRING");
  ASSERT_TRUE(test::waitUntil([&] { return fetches.size() == 1 && sameProcess.done(); }, 3000));
  EXPECT_EQ(sameProcess.bytes(), "x");
  EXPECT_TRUE(fetches[0].byFocusedApplication);
  EXPECT_EQ(xclipRead("UTF8_STRING"), "x");
  ASSERT_TRUE(test::waitUntil([&] { return fetches.size() == 2; }, 3000));
  EXPECT_FALSE(fetches[1].byFocusedApplication);
}

// A large type goes in chunks; its end is told only once the requestor has
// taken the last, empty one, and the transfer keeps its bytes even when
// the offer changes in the middle.
TEST_F(X11PasteboardTest, ALargeTypeGoesByIncrAndItsEndIsTheRequestorsLastTake) {
  const std::string note = pattern(4 * X11Pasteboard::kIncrChunk + 1000);
  pasteboard->writeItems({{{{"text/html", note}, {"text/plain", "short"}}}});
  listen();
  test::SelectionRequestor target({.takeFocus = true, .chunkPauseMs = 150});
  target.read("text/html");
  std::optional<std::chrono::steady_clock::time_point> endHeard;
  bool changed = false;
  test::waitUntil(
      [&] {
        if (!changed && fetches.size() == 2) {
          // The offer changes after the first chunk.
          pasteboard->writeItems({{{{"text/plain", "next"}}}});
          changed = true;
        }
        if (!endHeard && !fetches.empty() && fetches.back().stage == Stage::ended) {
          endHeard = std::chrono::steady_clock::now();
        }
        return target.done() && endHeard;
      },
      10000);
  ASSERT_TRUE(target.done());
  ASSERT_TRUE(endHeard);
  // Each take waits 150 ms first: an end told at the last data chunk would
  // come that long before the empty chunk was taken.
  EXPECT_GE(*endHeard, target.lastTakeBegan()) << "the end told before the last take";
  EXPECT_TRUE(target.wentByIncr());
  EXPECT_EQ(target.bytes(), note);
  EXPECT_EQ(target.chunksTaken(), 6) << "five with bytes, the empty one";
  ASSERT_EQ(fetches.size(), 8u) << "started, a report at each of the six chunks, ended";
  EXPECT_EQ(fetches.front().stage, Stage::started);
  EXPECT_EQ(fetches.back().stage, Stage::ended);
  for (size_t i = 1; i + 1 < fetches.size(); ++i) EXPECT_EQ(fetches[i].stage, Stage::chunk);
  for (const auto& fetch : fetches) {
    EXPECT_EQ(fetch.type, "text/html");
    EXPECT_TRUE(fetch.byFocusedApplication);
  }
  EXPECT_EQ(xclipRead("text/plain"), "next");

  // A requestor that goes away in the middle ends its transfer too.
  pasteboard->writeItems({{{{"text/html", note}}}});
  fetches.clear();
  listen();
  {
    test::SelectionRequestor quitter({.vanishAfterChunks = 2});
    quitter.read("text/html");
    ASSERT_TRUE(test::waitUntil([&] { return quitter.done(); }, 5000));
  }
  ASSERT_TRUE(test::waitUntil([&] { return !fetches.empty() && fetches.back().ended(); }, 3000));
}

struct ForeignCase {
  const char* name;
  std::map<std::string, std::string> targets;
  Entries saved;
};

class X11PasteboardForeignTest : public X11PasteboardTest,
                                 public ::testing::WithParamInterface<ForeignCase> {};

// What another client offers is saved type by type, byte for byte, text
// and HTML first.
TEST_P(X11PasteboardForeignTest, ReadsEverythingAnotherClientOffers) {
  test::ClipboardOwner owner(GetParam().targets);
  ASSERT_TRUE(owner.started());
  settle();
  PasteboardContents contents = pasteboard->readContents(Selection::clipboard, {});
  EXPECT_TRUE(contents.complete);
  EXPECT_EQ(contents.entries, GetParam().saved);
  EXPECT_TRUE(contents.dropped.empty());
}

const std::string kPNG = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + pattern(3000);

INSTANTIATE_TEST_SUITE_P(
    Cases, X11PasteboardForeignTest,
    ::testing::Values(
        ForeignCase{"TextAndHTML",
                    {{"UTF8_STRING", "plain ü"}, {"text/html", "<i>ü</i>"}},
                    {{"text/plain", "plain ü"}, {"text/html", "<i>ü</i>"}}},
        ForeignCase{"Latin1String", {{"STRING", "caf\xe9"}}, {{"text/plain", "café"}}},
        // UTF-8 is worth more than a bare text/plain (ASCII in GTK).
        ForeignCase{"Utf8BeforeBarePlain",
                    {{"text/plain", "caf?"}, {"UTF8_STRING", "café"}},
                    {{"text/plain", "café"}}},
        ForeignCase{"ImageOnly", {{"image/png", kPNG}}, {{"image/png", kPNG}}},
        ForeignCase{"Files",
                    {{"text/uri-list", "file:///tmp/a\r\n"},
                     {"x-special/gnome-copied-files", "copy\nfile:///tmp/a"},
                     {"UTF8_STRING", "/tmp/a"}},
                    {{"text/plain", "/tmp/a"},
                     {"text/uri-list", "file:///tmp/a\r\n"},
                     {"x-special/gnome-copied-files", "copy\nfile:///tmp/a"}}},
        ForeignCase{"MarkedPassword",
                    {{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}},
                    {{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}},
        ForeignCase{"EmptyText", {{"UTF8_STRING", ""}}, {{"text/plain", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11PasteboardTest, AReadKeepsItsCapAndItsDeadline) {
  {
    test::ClipboardOwner owner(
        {{"UTF8_STRING", "text"}, {"image/png", kPNG}, {"text/html", "<b>h</b>"}});
    settle();
    PasteboardReadLimits limits;
    limits.byteCap = 1000;
    PasteboardContents contents = pasteboard->readContents(Selection::clipboard, limits);
    EXPECT_EQ(contents.entries, (Entries{{"text/plain", "text"}, {"text/html", "<b>h</b>"}}));
    EXPECT_EQ(contents.dropped, std::vector<std::string>{"image/png"});
  }
  {
    test::ClipboardOwner hung({{"UTF8_STRING", "never"}},
                              test::ClipboardOwner::Misbehaviour::neverAnswer);
    settle();
    PasteboardReadLimits limits;
    limits.deadline = std::chrono::milliseconds(300);
    QElapsedTimer timer;
    timer.start();
    PasteboardContents contents = pasteboard->readContents(Selection::clipboard, limits);
    EXPECT_LT(timer.elapsed(), 600);
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_FALSE(contents.complete);
    EXPECT_TRUE(contents.entries.empty());
    EXPECT_EQ(hung.requests(), 1);
  }
  {
    // The owner goes in the middle of the read.
    test::ClipboardOwner owner({{"UTF8_STRING", "lost"}, {"text/html", "<b>lost</b>"}},
                               test::ClipboardOwner::Misbehaviour::vanishOnDataRequest);
    settle();
    QElapsedTimer timer;
    timer.start();
    PasteboardContents contents = pasteboard->readContents(Selection::clipboard, {});
    EXPECT_TRUE(owner.vanished());
    EXPECT_TRUE(contents.entries.empty());
    RecordProperty("vanished_read_ms", static_cast<int>(timer.elapsed()));
  }
  // The clipboard works on.
  pasteboard->writeItems({{{{"text/plain", "after"}}}});
  EXPECT_EQ(xclipRead("text/plain"), "after");
}

// xclip sends a large image by INCR; the read takes it whole.
TEST_F(X11PasteboardTest, ReadsALargeImageByIncr) {
  const std::string image = std::string("\x89PNG\r\n\x1a\n", 8) + pattern(6 << 20);
  std::string path = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/large.png";
  {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(image.data(), 1, image.size(), file);
    std::fclose(file);
  }
  // xclip stays behind as the owner: not on this test's output, which the
  // test runner reads to its end.
  ASSERT_EQ(
      std::system(
          ("xclip -selection clipboard -t image/png -i " + path + " >/dev/null 2>&1").c_str()),
      0);
  settle();
  QElapsedTimer timer;
  timer.start();
  PasteboardContents contents = pasteboard->readContents(Selection::clipboard, {});
  RecordProperty("large_image_read_ms", static_cast<int>(timer.elapsed()));
  EXPECT_TRUE(contents.complete);
  ASSERT_NE(contents.find("image/png"), nullptr);
  EXPECT_TRUE(*contents.find("image/png") == image);
  std::remove(path.c_str());
  // Taken over, xclip ends.
  test::ClipboardOwner after(std::map<std::string, std::string>{{"UTF8_STRING", "after"}});
}

// What one of the program's own windows copied is read without asking X,
// which would wait on this very thread.
TEST_F(X11PasteboardTest, ReadsTheProgramsOwnCopyWithoutARoundTrip) {
  QGuiApplication::clipboard()->setText(QStringLiteral("ours"));
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(pasteboard->data("text/plain"), "ours");
  EXPECT_LT(timer.elapsed(), 100);
  EXPECT_EQ(xclipRead("UTF8_STRING"), "ours");
}

}  // namespace
}  // namespace pv
