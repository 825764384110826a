#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/QtPasteboard.h"
#include "support/qt/EventLoop.h"
#include "support/qt/GuiApplication.h"
#include "support/x11/ClipboardOwner.h"
#include "support/x11/Xclip.h"

namespace pv {
namespace {

const auto* const kGui = ::testing::AddGlobalTestEnvironment(new test::GuiApplicationEnvironment);

using test::xclipRead;

// The real CLIPBOARD selection of the test display, read and written by
// other X clients.
class QtPasteboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
  }
  void TearDown() override {
    if (std::getenv("DISPLAY")) pasteboard.clearContents();
  }

  // Lets Qt see another client's change of owner before the next step.
  static void settle() { test::spin(50); }

  QtPasteboard pasteboard;
};

TEST_F(QtPasteboardTest, OtherClientsReadTheMergedOfferFirstItemWinning) {
  pasteboard.writeItems({{{{"text/html", "<b>é</b>"}, {"text/plain", "é"}}},
                         {{{"text/plain", "second"}, {"text/x-other", "x"}}}});
  EXPECT_EQ(xclipRead("text/html"), "<b>é</b>");
  EXPECT_EQ(xclipRead("text/plain"), "é");
  EXPECT_EQ(xclipRead("UTF8_STRING"), "é");
  EXPECT_EQ(xclipRead("text/x-other"), "x");
  // The program's own reads see the same offer.
  EXPECT_EQ(pasteboard.data("text/plain"), "é");
  EXPECT_EQ(pasteboard.data("image/png"), std::nullopt);

  pasteboard.clearContents();
  EXPECT_EQ(test::clipboardOwnerWindow(), None);
  EXPECT_EQ(xclipRead("text/plain"), std::nullopt);
  EXPECT_EQ(pasteboard.data("text/plain"), std::nullopt);

  // An empty list offers nothing.
  pasteboard.writeItems({{{{"text/plain", "a"}}}});
  pasteboard.writeItems({});
  EXPECT_EQ(test::clipboardOwnerWindow(), None);
}

TEST_F(QtPasteboardTest, FetchedHandlerRunsForEachTextFetchNotForTargetsOrOwnReads) {
  int fetched = 0;
  pasteboard.writeItems({{{{"text/html", "<p>x</p>"}, {"text/plain", "x"}}}});
  pasteboard.setFetchedHandler([&](const PasteboardFetch&) { ++fetched; });
  EXPECT_TRUE(xclipRead("TARGETS"));
  EXPECT_EQ(pasteboard.data("text/html"), "<p>x</p>");
  test::spin(50);
  EXPECT_EQ(fetched, 0);
  EXPECT_EQ(xclipRead("text/html"), "<p>x</p>");
  EXPECT_TRUE(test::waitUntil([&] { return fetched == 1; }, 2000));
  EXPECT_EQ(xclipRead("text/plain"), "x");
  xclipRead("text/x-none");  // not offered: no fetch
  test::spin(50);
  EXPECT_EQ(fetched, 2);

  // A new offer drops the handler of the old one; so does losing the
  // clipboard to another client.
  pasteboard.setFetchedHandler([&](const PasteboardFetch&) { fetched += 10; });
  pasteboard.writeItems({{{{"text/plain", "y"}}}});
  EXPECT_EQ(xclipRead("UTF8_STRING"), "y");
  pasteboard.setFetchedHandler([&](const PasteboardFetch&) { fetched += 100; });
  {
    test::ClipboardOwner other(std::map<std::string, std::string>{{"UTF8_STRING", "theirs"}});
    settle();
    EXPECT_EQ(pasteboard.data("text/plain"), "theirs");
  }
  pasteboard.writeItems({{{{"text/plain", "z"}}}});
  EXPECT_EQ(xclipRead("UTF8_STRING"), "z");
  test::spin(50);
  EXPECT_EQ(fetched, 2);
}

struct ForeignCase {
  const char* name;
  std::map<std::string, std::string> targets;
  std::optional<std::string> plain;
  std::optional<std::string> html;
};

class QtPasteboardForeignTest : public QtPasteboardTest,
                                public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(QtPasteboardForeignTest, ReadsWhatAnotherClientOffers) {
  test::ClipboardOwner owner(GetParam().targets);
  ASSERT_TRUE(owner.started());
  settle();
  EXPECT_EQ(pasteboard.data("text/plain"), GetParam().plain);
  EXPECT_EQ(pasteboard.data("text/html"), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QtPasteboardForeignTest,
    ::testing::Values(
        ForeignCase{"TextAndHTML",
                    {{"UTF8_STRING", "plain ü"}, {"text/html", "<i>ü</i>"}},
                    "plain ü",
                    "<i>ü</i>"},
        ForeignCase{"Latin1String", {{"STRING", "caf\xe9"}}, "café", std::nullopt},
        ForeignCase{"ImageOnly", {{"image/png", "\x89PNG\r\n\x1a\n"}}, std::nullopt, std::nullopt},
        ForeignCase{
            "FilesOnly", {{"text/uri-list", "file:///tmp/a\r\n"}}, std::nullopt, std::nullopt},
        ForeignCase{"EmptyText", {{"UTF8_STRING", ""}}, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtPasteboardTest, OwnerThatVanishesMidReadGivesNothing) {
  {
    test::ClipboardOwner owner(
        std::map<std::string, std::string>{{"UTF8_STRING", "lost"}, {"text/html", "<b>lost</b>"}},
        true);
    ASSERT_TRUE(owner.started());
    settle();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(pasteboard.data("text/html"), std::nullopt);
    EXPECT_TRUE(owner.vanished());
    EXPECT_EQ(pasteboard.data("text/plain"), std::nullopt);
    RecordProperty("vanished_read_ms", static_cast<int>(timer.elapsed()));
  }
  // The clipboard works on.
  pasteboard.writeItems({{{{"text/plain", "after"}}}});
  EXPECT_EQ(xclipRead("text/plain"), "after");
}

}  // namespace
}  // namespace pv
