/*
 * Drives the built program end to end under an X display. Suite setup starts the development
 * backend, a Qt editor and a web editor to paste into, and then the program itself. The tests then
 * act as one user session: sign in, expand each sample note in both editors, fill the variables
 * form, type through a Korean input method, receive a backend change and sign out. All state lives
 * in static members shared by every test, so each test depends on what the earlier ones left. When
 * setup fails, `ready` stays false and `problem` holds the reason that every test reports.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <memory>

#include "Desktop.h"
#include "PasteTarget.h"
#include "Popover.h"
#include "RoadSession.h"
#include "SampleNotes.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/store/RealmFetchable.h"
#include "support/firestore/FirestoreRest.h"
#include "support/qt/EventLoop.h"
#include "support/x11/InputMethodSession.h"

namespace pv::e2e {
namespace {

// One program for the whole road, in the order a user goes: sign in, expand,
// change a note on the backend, sign out. Each test starts where the last
// one left the program.
class Road : public ::testing::Test {
 protected:
  // Runs once before the first test. Without DISPLAY it returns before creating anything, so
  // `ready` stays false and SetUp skips each test. Each later step runs only if the one before it
  // succeeded, and the first failure writes its reason to `problem`.
  static void SetUpTestSuite() {
    test::ensureApplication();
    if (!std::getenv("DISPLAY")) return;
    session = new RoadSession;
    // The expected notes come from the same sample the session seeds, so the tests compare against
    // what sign-in stores.
    notes = sampleNotes(session->sample());
    ready = session->startBackend();
    if (!ready) {
      // The message names the API base so a port already in use can be checked.
      problem = "the development backend did not start (is " + RoadSession::apiBase() + " taken?)";
      return;
    }
    qt = new PasteTarget(PV_QT_TARGET, "pv-e2e-qt-target");
    web = new PasteTarget(PV_WEB_TARGET, "pv-e2e-web-target");
    ready = qt->start() && web->start();
    if (!ready) {
      problem = "a paste target did not start";
      return;
    }
    // Only whether a tray icon was found matters here, not its value.
    ready = session->startProgram() && session->waitForTrayIcon().has_value();
    if (!ready) problem = "the program showed no tray icon";
  }

  // Deleting a pointer that is still null, because setup stopped early, is a no-op. Resetting the
  // pointers afterwards leaves nothing dangling in the statics.
  static void TearDownTestSuite() {
    delete qt;
    delete web;
    delete session;
    qt = web = nullptr;
    session = nullptr;
  }

  // Every test passes through here. It is skipped without a display, and after a failed suite
  // setup it fails with the recorded reason before it can touch a null session or target.
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs scripts/with-test-session";
    ASSERT_TRUE(ready) << problem;
  }

  // Both helpers dereference `session`, so they are usable only after the checks in SetUp have
  // passed.
  static long pid() { return session->programPid(); }
  static const std::string& uid() { return session->sample().user.uid; }

  // Types `before` and then the abbreviation into the target; the content
  // once every block of the note has arrived and nothing changes any more.
  static QJsonObject expand(PasteTarget& target, const std::string& before,
                            const SampleNote& note) {
    // The note's last block is passed as the text whose arrival marks the end of the expansion. An
    // empty result means the target reported no content, which is taken as a focus failure.
    QJsonObject content = target.typeAndSettle(before, note.abbreviation, note.blocks.back());
    EXPECT_FALSE(content.isEmpty()) << target.title() << " took no focus";
    return content;
  }

  // Types the text and waits until the target shows it.
  static void typeShown(PasteTarget& target, const std::string& text) {
    // The check compares the whole text, so the caller must have focused and cleared the target
    // first.
    xdo::type(text);
    EXPECT_TRUE(target.waitFor(
        [&](const QJsonObject& c) { return c.value("text").toString().toStdString() == text; },
        3000))
        << target.title() << " shows " << target.text();
  }

  // Inline statics let the one program and its targets outlive each test. They are created in
  // SetUpTestSuite and deleted in TearDownTestSuite.
  static inline RoadSession* session = nullptr;
  static inline PasteTarget* qt = nullptr;
  static inline PasteTarget* web = nullptr;
  static inline std::vector<SampleNote> notes;
  static inline bool ready = false;
  static inline std::string problem;
};

// This test comes first on the road, because every later test needs the signed-in user and the
// notes stored for it.
TEST_F(Road, SignInFromThePopoverStoresTheSampleAndItsCounts) {
  ASSERT_TRUE(session->signIn()) << "no sign-in through the popover and the bridge: "
                                 << session->browserLog();

  // Sync arrives asynchronously, so the popover values, read by the program's pid, are polled for
  // up to 30 seconds. The failure message prints what was shown, or "nothing" when no value could
  // be read.
  ASSERT_TRUE(test::waitUntil(
      [] {
        return popover::valueOf(pid(), "Note Count") == "12" &&
               popover::valueOf(pid(), "Shortcut Count") == "12";
      },
      30000))
      << "the popover shows " << popover::valueOf(pid(), "Note Count").value_or("nothing")
      << " notes and " << popover::valueOf(pid(), "Shortcut Count").value_or("nothing")
      << " shortcuts";
  // `"v" PV_VERSION` is string-literal concatenation, so the expected text is the build's version
  // with a leading v.
  EXPECT_TRUE(popover::shows(pid(), "v" PV_VERSION)) << "the popover shows another version";
  // The local store must agree with the popover: 12 notes and 12 shortcuts for the sample user.
  EXPECT_EQ(NoteV3::noteCountOfUser(uid()), 12);
  EXPECT_EQ(AbbrV3::shortcutCountOfUser(uid()), 12);
  // Each sample note must be in the local store under its id with its title unchanged.
  for (const auto& note : notes) {
    auto stored = RealmFetchable<NoteV3>::fetchObject(note.id);
    ASSERT_TRUE(stored) << note.title;
    EXPECT_EQ(stored->title, note.title);
  }
}

// Each target gets each plain note in turn. The clipboard is set to a known text before every
// expansion and must hold that text again afterwards, so an expansion must give back what the user
// had copied.
TEST_F(Road, EveryNoteWithoutVariablesExpandsInBothTargetsWithItsFormatting) {
  for (PasteTarget* target : {qt, web}) {
    for (const auto& note : notes) {
      // Notes with variables open a form, and the Korean note needs an input method; both have
      // their own tests below.
      if (note.variables || note.abbreviation == ";인사") continue;
      SCOPED_TRACE(target->title() + ": " + note.abbreviation);
      std::string kept = "kept for " + note.abbreviation;
      // Each note gets its own clipboard text, so text left over from the previous note's round
      // cannot pass the check.
      ASSERT_TRUE(clipboard::setText(kept));
      QJsonObject content = expand(*target, "keep ", note);
      std::string text = content.value("text").toString().toStdString();

      // Exactly the abbreviation went: what was typed before it stays.
      EXPECT_EQ(text.rfind("keep " + note.blocks.front(), 0), 0u) << text;
      EXPECT_TRUE(holdsInOrder(text, note.blocks)) << text;
      if (!note.bold.empty()) {
        EXPECT_NE(content.value("bold").toString().toStdString().find(note.bold), std::string::npos)
            << content.value("html").toString().toStdString();
      }
      // At least as many list items as the note declares; a target may report more.
      EXPECT_GE(content.value("listItems").toInt(), note.listItems);
      if (note.image) {
        QJsonArray images = content.value("images").toArray();
        ASSERT_EQ(images.size(), 1);
        EXPECT_TRUE(images[0].toObject().value("src").toString().startsWith("data:image/png"));
        // Only the web target reports a style; the Qt target's image entries carry just `src`.
        if (target == web) {
          EXPECT_TRUE(images[0].toObject().value("style").toString().contains("max-width: 100%"))
              << "the image keeps its style";
        }
      }
      // Polled because the clipboard may be restored after the target's content has already
      // settled.
      EXPECT_TRUE(test::waitUntil([&] { return clipboard::read("text/plain") == kept; }, 3000))
          << "the clipboard holds " << clipboard::read("text/plain");
    }
  }
}

// Types the abbreviation of the note with variables, fills its form, and expects the paste to land
// after "keep " in the same target, with the focus returned there.
TEST_F(Road, TheNoteWithVariablesIsFilledInTheFormAndPastedBackWhereItWasTyped) {
  const SampleNote& note = sampleNote(notes, ";ordr");
  for (PasteTarget* target : {qt, web}) {
    SCOPED_TRACE(target->title());
    ASSERT_TRUE(target->focus());
    ASSERT_TRUE(target->clear());
    typeShown(*target, "keep ");
    xdo::type(note.abbreviation);
    // The form takes the focus, its first control first.
    ASSERT_TRUE(test::waitUntil(
        [&] {
          std::string active = xdo::activeWindow();
          return !active.empty() && active != target->window();
        },
        10000))
        << "no form window took the focus";
    // A pause so the form's first control has the focus before any key is typed.
    test::spin(500);
    // The first field, Tab to the second field, then ctrl+Return to submit. The option field and
    // the date field are left at their defaults, which are checked below.
    xdo::type("Alex");
    xdo::key("Tab");
    xdo::type("See you soon");
    xdo::key("ctrl+Return");
    ASSERT_TRUE(target->waitFor(
        [](const QJsonObject& c) { return c.value("text").toString().contains("Dear Alex,"); },
        10000))
        << target->text();
    // Read only after the first sign of the paste has appeared, so the rest of the note has
    // arrived as well.
    std::string text = target->settled().value("text").toString().toStdString();
    EXPECT_EQ(text.rfind("keep Dear Alex,", 0), 0u) << "exactly the abbreviation went: " << text;
    EXPECT_NE(text.find("See you soon"), std::string::npos) << text;
    // The form starts the option at the note's default.
    EXPECT_NE(text.find("Size: Medium"), std::string::npos) << text;
    // The date field's default is expected to be tomorrow in the local time zone, formatted as
    // yyyy-MM-dd.
    std::string tomorrow =
        QDateTime::currentDateTime().addDays(1).toString("yyyy-MM-dd").toStdString();
    EXPECT_NE(text.find("Delivery: " + tomorrow), std::string::npos) << text;
    EXPECT_EQ(xdo::activeWindow(), target->window()) << "the focus is back in the target";
  }
}

// Typed key by key through a Korean input method (fcitx5, Hangul on), which
// composes the letters into syllables in the target.
TEST_F(Road, TheKoreanNoteExpandsFromItsHangulAbbreviationTypedKeyByKey) {
  // `run` reports whether the shell command succeeded; `command -v` finds fcitx5 on PATH.
  if (!run("command -v fcitx5 >/dev/null")) GTEST_SKIP() << "needs fcitx5 (scripts/install-deps)";
  const SampleNote& note = sampleNote(notes, ";인사");
  test::InputMethodSession inputMethod;
  ASSERT_TRUE(inputMethod.startFcitx());
  // The suite's targets were started without an input method, so two more targets are started with
  // an environment that routes Qt input and X input to fcitx.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_IM_MODULE", "fcitx");
  environment.insert("XMODIFIERS", "@im=fcitx");
  // These targets are local objects and end with this test.
  PasteTarget korean(PV_QT_TARGET, "pv-e2e-qt-target-korean", environment);
  PasteTarget koreanWeb(PV_WEB_TARGET, "pv-e2e-web-target-korean", environment);
  ASSERT_TRUE(korean.start() && koreanWeb.start());
  for (PasteTarget* target : {&korean, &koreanWeb}) {
    SCOPED_TRACE(target->title());
    ASSERT_TRUE(target->focus());
    ASSERT_TRUE(target->clear());
    typeShown(*target, "keep ");
    // Hangul mode on, then the keys of ;인사 on the 2-set keyboard.
    ASSERT_TRUE(inputMethod.switchFcitx(true));
    test::spin(300);
    xdo::type(";dlstk", 40);
    // The wait's result is not asserted; the equality check on the settled text reports a failure
    // either way.
    target->waitFor(
        [&](const QJsonObject& c) {
          return c.value("text").toString().toStdString().find(note.blocks.back()) !=
                 std::string::npos;
        },
        10000);
    std::string text = target->settled().value("text").toString().toStdString();
    // Hangul is switched off before the check, so the next target starts with plain typing.
    inputMethod.switchFcitx(false);
    // Equality rather than a prefix test: the composed abbreviation must be replaced completely.
    EXPECT_EQ(text, "keep " + note.blocks.front());
  }
}

TEST_F(Road, ANoteChangedInTheRealtimeDatabasePastesItsNewText) {
  // The change is written through the emulator's REST interface, so without an emulator there is
  // nothing to write to.
  if (session->emulatorHost().empty()) GTEST_SKIP() << "no Firestore emulator";
  const SampleNote& note = sampleNote(notes, ";addr");
  Json changed;
  // Starts from the sample's own JSON for the note, so every field except content and updated_at
  // stays as seeded.
  for (const auto& json : session->sample().notes)
    if (jsonread::string(json, "id") == note.id) changed = json;
  const std::string newText = "48 Quay Street, Springfield";
  // The new content is a document with one paragraph holding one text node, newText.
  changed["content"] = {
      {"type", "doc"},
      {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", newText}}}}}}}};
  // Five seconds ahead of now, so the change's timestamp is later than the one already stored.
  changed["updated_at"] = QDateTime::currentSecsSinceEpoch() + 5;
  test::FirestoreRestClient firestore(session->emulatorHost(), RoadSession::projectId());
  // The document path is workspaces, then the note's workspace_id, then notes, then the note id.
  // The dereference expects the sample note to carry a workspace_id.
  ASSERT_TRUE(firestore.setDocument(
      {"workspaces", *jsonread::string(changed, "workspace_id"), "notes", note.id}, changed));

  // Waits up to 20 seconds for the program to write the new content into its local store before
  // expanding.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        auto stored = RealmFetchable<NoteV3>::fetchObject(note.id);
        return stored && stored->contentJSONString.find(newText) != std::string::npos;
      },
      20000))
      << "the listener did not store the change";
  // A copy of the note whose only block is the new text, so `expand` waits for exactly that text.
  SampleNote now = note;
  now.blocks = {newText};
  std::string text = expand(*qt, "keep ", now).value("text").toString().toStdString();
  EXPECT_EQ(text, "keep " + newText);
}

// This test comes last on the road and signs the user out.
TEST_F(Road, AfterSigningOutAnAbbreviationExpandsNothing) {
  ASSERT_TRUE(session->signOut());
  ASSERT_TRUE(qt->focus());
  ASSERT_TRUE(qt->clear());
  typeShown(*qt, "keep ");
  xdo::type(";sig");
  // When nothing should happen there is no event to wait for, so a fixed 1.5-second pause gives
  // any expansion time to show.
  test::spin(1500);
  // The text must be exactly what was typed, abbreviation included.
  EXPECT_EQ(qt->settled().value("text").toString().toStdString(), "keep ;sig");
}

}  // namespace
}  // namespace pv::e2e
