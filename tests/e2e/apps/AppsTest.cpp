#include <gtest/gtest.h>

#include <QJsonObject>
#include <memory>
#include <string>

#include "Desktop.h"
#include "DesktopApp.h"
#include "Popover.h"
#include "RoadSession.h"
#include "SampleNotes.h"
#include "model/notes/AbbrV3.h"
#include "support/ShellOutput.h"
#include "support/qt/EventLoop.h"
#include "support/x11/ClipboardManager.h"

namespace pv::e2e {
namespace {

// The real program, signed in, pasting into applications people use: a GTK
// editor, LibreOffice Writer and terminals, with a clipboard manager (CopyQ)
// reading every new clipboard in the background, as on many desktops. The
// applications share one desktop and start once.
class Apps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::ensureApplication();
    if (!std::getenv("DISPLAY")) return;
    session = new RoadSession;
    notes = sampleNotes(session->sample());
    if (!session->startBackend()) {
      problem = "the development backend did not start (is " + RoadSession::apiBase() + " taken?)";
      return;
    }
    history = new test::ClipboardManager(test::ClipboardManager::Kind::copyq);
    if (!history->ready()) {
      problem = "CopyQ did not start watching the clipboard";
      return;
    }
    if (!session->startProgram() || !session->waitForTrayIcon()) {
      problem = "the program showed no tray icon";
      return;
    }
    if (!session->signIn() ||
        !test::waitUntil(
            [] { return AbbrV3::shortcutCountOfUser(session->sample().user.uid) == 12; }, 30000)) {
      problem = "the program did not sign in and store the sample: " + session->browserLog();
      return;
    }
    // Closed, so that it takes no key from the applications.
    xdo::key("Escape");
    ready = true;
  }

  static void TearDownTestSuite() {
    editor.reset();
    office.reset();
    xterm.reset();
    vte.reset();
    unknown.reset();
    delete session;
    delete history;
    session = nullptr;
    history = nullptr;
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs scripts/with-test-session";
    ASSERT_TRUE(ready) << problem;
  }

  // The application, started on first use.
  template <class App>
  static App& started(std::unique_ptr<App>& app, std::unique_ptr<App> (*make)()) {
    if (!app) {
      app = make();
      EXPECT_TRUE(app->start()) << app->name() << " did not start";
    }
    return *app;
  }
  static DesktopApp& gtk() { return started(editor, &gtkEditor); }
  static Writer& libreOffice() { return started(office, &writer); }

  static const SampleNote& note(const std::string& abbreviation) {
    return sampleNote(notes, abbreviation);
  }
  // The note as a single-paragraph editor shows it.
  static std::string line(const std::string& abbreviation) {
    return note(abbreviation).blocks.front();
  }

  static inline RoadSession* session = nullptr;
  static inline test::ClipboardManager* history = nullptr;
  static inline std::vector<SampleNote> notes;
  static inline bool ready = false;
  static inline std::string problem;
  static inline std::unique_ptr<DesktopApp> editor;
  static inline std::unique_ptr<Writer> office;
  static inline std::unique_ptr<DesktopApp> xterm;
  static inline std::unique_ptr<DesktopApp> vte;
  static inline std::unique_ptr<DesktopApp> unknown;
};

struct TypedAfter {
  const char* typed;
  const char* abbreviation;
  const char* before;
  const char* after;
};

// GTK reads the clipboard after the chord in round trips of its own; keys
// typed after the abbreviation come after the note all the same.
TEST_F(Apps, KeysTypedAfterTheAbbreviationFollowTheNoteInAGtkEditor) {
  const TypedAfter cases[] = {
      {"f: ;sig ok", ";sig", "f: ", " ok"},
      {";sigma", ";sig", "", "ma"},
      {"to ;addr and more", ";addr", "to ", " and more"},
  };
  for (int delayMs : {40, 10}) {
    for (const TypedAfter& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + " at " + std::to_string(delayMs) + " ms per key");
      std::string expected = c.before + line(c.abbreviation) + c.after;
      EXPECT_EQ(gtk().typeAndSettle(c.typed, delayMs, expected), expected);
    }
  }
}

// Writer takes Deletes that come too close together as one.
TEST_F(Apps, EveryLetterOfTheAbbreviationGoesInWriterAndTheNoteStaysRich) {
  for (int delayMs : {40, 10}) {
    for (const char* abbreviation : {";steps", ";todo", ";logo", ";sig"}) {
      SCOPED_TRACE(std::string(abbreviation) + " at " + std::to_string(delayMs) + " ms per key");
      const SampleNote& expanded = note(abbreviation);
      std::string text = libreOffice().typeAndSettle(std::string("Keep ") + abbreviation, delayMs,
                                                     expanded.blocks.back());
      EXPECT_EQ(text.rfind("Keep " + expanded.blocks.front(), 0), 0u) << text;
      EXPECT_TRUE(holdsInOrder(text, expanded.blocks)) << text;
      if (!expanded.bold.empty()) {
        EXPECT_EQ(libreOffice().boldText(), expanded.bold)
            << "pasted as plain text: " << libreOffice().describe();
      }
    }
  }
}

// A new document's window opened with Control-N, Control let go before N
// as fast typists do, and the abbreviation typed first thing in it.
TEST_F(Apps, TheFirstAbbreviationInANewWriterWindowExpands) {
  Writer& office = libreOffice();
  for (int window = 0; window < 2; ++window) {
    SCOPED_TRACE("new window " + std::to_string(window + 1));
    ASSERT_TRUE(office.focus());
    ASSERT_TRUE(office.openNewWindow([] {
      return run("xdotool keydown ctrl keydown n keyup ctrl keyup n");
    })) << "no new Writer window";
    xdo::type(";sig", 40);
    std::string text = office.waitFor(
        [&](const std::string& now) { return now.find(line(";sig")) != std::string::npos; }, 5000);
    EXPECT_EQ(text.rfind(line(";sig"), 0), 0u) << text;
    EXPECT_EQ(office.boldText(), note(";sig").bold) << office.describe();
  }
}

// Terminals paste on other keys than Control-V, and xterm from PRIMARY.
TEST_F(Apps, TerminalsGetTheNoteThroughTheirOwnPaste) {
  for (auto* app : {&xterm, &vte}) {
    if (!*app) {
      *app = terminal(app == &xterm ? "xterm" : "xfce4-terminal");
      ASSERT_TRUE((*app)->start()) << (*app)->name() << " did not start";
    }
    for (int delayMs : {40, 10}) {
      SCOPED_TRACE((*app)->name() + " at " + std::to_string(delayMs) + " ms per key");
      std::string expected = "echo " + line(";sig") + " ok\n";
      EXPECT_EQ((*app)->typeAndSettle("echo ;sig ok\n", delayMs, "\n"), expected);
    }
  }
}

// An application that pastes no way the program knows gets its abbreviation
// back.
TEST_F(Apps, AnApplicationThatNeverReadsThePasteKeepsTheAbbreviation) {
  if (!unknown) {
    unknown = terminal("xterm", "PvUnknownTerm");
    ASSERT_TRUE(unknown->start()) << "xterm did not start";
  }
  ASSERT_TRUE(unknown->focus() && unknown->clear());
  xdo::type("echo ;sig", 40);
  test::spin(2000);
  xdo::type(" ok\n", 40);
  EXPECT_EQ(unknown->waitFor([](const std::string& now) { return !now.empty(); }, 5000),
            "echo ;sig ok\n");
}

// The user's clipboard comes back whole, an image included.
TEST_F(Apps, AnImageOnTheClipboardSurvivesAnExpansionByteForByte) {
  std::string file = session->home() + "/copied.png";
  ASSERT_TRUE(
      run("printf %s " +
          e2e::quoted("iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGOQqziBFTEMLQkABk"
                      "ZXgRDDjAEAAAAASUVORK5CYII=") +
          " | base64 -d > " + e2e::quoted(file)));
  std::string image = test::shellOutput("base64 -w0 " + e2e::quoted(file));
  ASSERT_TRUE(
      run("xclip -selection clipboard -t image/png -i " + e2e::quoted(file) + " >/dev/null 2>&1"));
  std::string expected = "keep " + line(";thx");
  EXPECT_EQ(gtk().typeAndSettle("keep ;thx", 40, expected), expected);
  EXPECT_TRUE(test::waitUntil(
      [&] {
        return test::shellOutput(
                   "timeout 5 xclip -selection clipboard -o -t image/png | base64 -w0") == image;
      },
      5000))
      << "the clipboard no longer holds the image";
}

}  // namespace
}  // namespace pv::e2e
