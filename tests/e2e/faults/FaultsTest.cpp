// Fault and load runs of the road (scripts/road-figures): a crash in the
// middle of a large sync, the backend and the realtime database going away
// and coming back, and a typing storm. Each prints its figures.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <QDateTime>
#include <filesystem>
#include <fstream>

#include "Desktop.h"
#include "Figures.h"
#include "PasteTarget.h"
#include "RoadSession.h"
#include "SampleNotes.h"
#include "TypingStorm.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/store/Database.h"
#include "model/store/RealmFetchable.h"
#include "support/firestore/FirestoreEmulatorProcess.h"
#include "support/firestore/FirestoreRest.h"
#include "support/qt/EventLoop.h"

namespace pv::e2e {
namespace {

// The store file sits in the directory that XDG_DOCUMENTS_DIR names in the test session's
// environment, under the name the program's Database gives it.
std::filesystem::path storePath() {
  return std::filesystem::path(std::getenv("XDG_DOCUMENTS_DIR")) / Database::kFileName;
}

// Counts through a connection of its own: the program writes meanwhile.
int64_t countRows(const char* table) {
  // Returns -1 when the store cannot be opened or queried, for example before the first sync
  // creates the table, so polling callers such as the `>= 3000` wait simply keep waiting.
  try {
    SQLite::Database db(storePath().string(), SQLite::OPEN_READONLY);
    // The program may hold a write lock mid-sync; the read waits up to 2 s for it instead of
    // failing at once.
    db.setBusyTimeout(2000);
    SQLite::Statement query(db, std::string("SELECT COUNT(*) FROM ") + table);
    return query.executeStep() ? query.getColumn(0).getInt64() : -1;
  } catch (const SQLite::Exception&) {
    return -1;
  }
}

// The sample data set with `count` more notes, each with an abbreviation,
// in the second workspace.
std::string largeDataSet(const devbackend::SampleData& sample, int count, const std::string& path) {
  // Starts from the sample data file whose path the build supplies, so the 12 sample notes and
  // their abbreviations stay in the set beside the generated ones.
  std::ifstream file(PV_SAMPLE_DATA);
  Json data = *jsonread::parse(
      std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
  // Every generated note and abbreviation goes to the second workspace of the sample's API data.
  std::string workspace = *jsonread::string(sample.api.workspaces[1], "id");
  int64_t time = 1765000100;
  for (int i = 0; i < count; ++i) {
    char id[64];
    // Zero-padded to twelve digits, so i = 7 gives E1000000-0000-4000-8000-000000000007, a
    // distinct id for each note.
    std::snprintf(id, sizeof id, "E1000000-0000-4000-8000-%012d", i);
    // The same paragraph is used twice in each note; its plain run carries the note's number,
    // which the kill test searches for to prove a stored note is the one served, and its bold run
    // keeps the content rich.
    Json paragraph = {
        {"type", "paragraph"},
        {"content",
         {{{"type", "text"}, {"text", "Generated note " + std::to_string(i) + " "}},
          {{"type", "text"}, {"text", "with bold text"}, {"marks", {{{"type", "bold"}}}}}}}};
    // updated_at grows by one second per note, so no two generated notes share a timestamp.
    data["notes"].push_back({{"id", id},
                             {"title", "Generated " + std::to_string(i)},
                             {"workspace_id", workspace},
                             {"created_at", time},
                             {"updated_at", time + i},
                             {"is_deleted", false},
                             {"content", {{"type", "doc"}, {"content", {paragraph, paragraph}}}}});
    // The abbreviation's id is the note's id with its leading E turned into F, unique per note and
    // never equal to a note id.
    std::string abbrID = id;
    abbrID[0] = 'F';
    // The abbreviation text is "gen" plus the number plus "x", so note 42 is typed as gen42x.
    data["abbrs"].push_back({{"id", abbrID},
                             {"note_id", id},
                             {"workspace_id", workspace},
                             {"user_id", sample.user.uid},
                             {"text", "gen" + std::to_string(i) + "x"},
                             {"updated_at", time + i}});
  }
  // The whole set is written as one JSON file, and its path is returned for the backend to serve.
  std::ofstream(path) << data.dump();
  return path;
}

class Faults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureApplication(); }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs scripts/with-test-session";
  }
};

TEST_F(Faults, AKillInTheMiddleOfASyncOf10000NotesLeavesAWholeStoreAndTheNextSyncCompletes) {
  RoadSession session;
  // The expected totals after the restart are the 12 sample notes plus these.
  const int extra = 10000;
  std::string data = largeDataSet(session.sample(), extra, session.home() + "/large.json");
  ASSERT_TRUE(session.startBackend(data));
  ASSERT_TRUE(session.startProgram());
  ASSERT_TRUE(session.waitForTrayIcon());
  double start = now();
  ASSERT_TRUE(session.signIn());
  // The kill has to land mid-sync: waiting for 3,000 stored notes of 10,012 gives it room to be
  // neither too early nor after the end.
  ASSERT_TRUE(test::waitUntil([] { return countRows("NoteV3") >= 3000; }, 120000))
      << "the sync stored " << countRows("NoteV3") << " notes";
  session.killProgram();
  // Counted after the kill, so the figure is what the dead process left on disk.
  int64_t notesAtKill = countRows("NoteV3");
  printFigure("kill.notes_stored_at_kill", double(notesAtKill), "notes");
  printFigure("kill.ms_from_sign_in_to_kill", now() - start, "ms");

  {
    SQLite::Database db(storePath().string(), SQLite::OPEN_READONLY);
    // SQLite answers a single row "ok" when the file is intact, otherwise rows that describe each
    // problem.
    SQLite::Statement check(db, "PRAGMA integrity_check");
    ASSERT_TRUE(check.executeStep());
    EXPECT_EQ(check.getColumn(0).getString(), "ok");
    // Every stored note is whole: its content parses and is the one served.
    SQLite::Statement notes(db, "SELECT id, title, contentJSONString FROM NoteV3");
    int whole = 0, broken = 0;
    while (notes.executeStep()) {
      auto content = jsonread::parse(notes.getColumn(2).getString());
      std::string title = notes.getColumn(1).getString();
      bool generated = title.rfind("Generated ", 0) == 0;
      // A title of "Generated 42" loses its first ten characters, "Generated ", leaving "42", so
      // the content must hold "Generated note 42 "; sample notes only have to parse as an object.
      bool ok = content && content->is_object() &&
                (!generated || content->dump().find("Generated note " + title.substr(10) + " ") !=
                                   std::string::npos);
      ok ? ++whole : ++broken;
    }
    EXPECT_EQ(broken, 0);
    printFigure("kill.whole_notes_after_kill", whole, "notes");
  }

  // Signed in from the keychain, the restart syncs again.
  size_t pagesBefore = session.backendRequests("/multiple_notes");
  ASSERT_TRUE(session.startProgram());
  ASSERT_TRUE(session.waitForTrayIcon());
  double restart = now();
  bool answered = test::waitUntil(
      [&] { return session.backendRequests("/multiple_notes") >= pagesBefore + 2; }, 60000);
  printFigure("kill.restart_ms_to_the_notes_requests", now() - restart, "ms");
  // The sync is over once the store stops growing.
  int64_t last = -1;
  // Polls every 500 ms: `quiet` grows by 500 while the count is unchanged and resets on any
  // change, so the loop ends after 5 s of a steady count or 180 s in all.
  for (int quiet = 0, waited = 0; quiet < 5000 && waited < 180000; waited += 500) {
    test::spin(500);
    int64_t count = countRows("NoteV3");
    quiet = count == last ? quiet + 500 : 0;
    last = count;
  }
  printFigure("kill.restart_ms_to_a_quiet_store", now() - restart, "ms");
  int64_t notes = countRows("NoteV3"), abbrs = countRows("AbbrV3");
  printFigure("kill.notes_after_restart_sync", double(notes), "notes");
  printFigure("kill.abbreviations_after_restart_sync", double(abbrs), "abbreviations");
  EXPECT_TRUE(answered) << "the restart sent no notes requests";
  // The shortfall is 0 when the restart brought every note the kill cut off.
  printFigure("kill.notes_not_fetched_again", double(12 + extra - notes), "notes");
  EXPECT_EQ(notes, 12 + extra) << "the restart's sync did not bring the notes the kill cut off";
  // One abbreviation per generated note on top of the sample's own.
  EXPECT_EQ(abbrs, int64_t(session.sample().api.abbrs.size()) + extra);
}

TEST_F(Faults, TheProgramExpandsFromItsStoreWhileTheBackendIsAwayAndCatchesUpAfter) {
  test::FirestoreEmulatorProcess emulator;
  ASSERT_TRUE(emulator.start());
  RoadSession session;
  // The program is pointed at this emulator, which is stopped and restarted below.
  session.useEmulator(emulator.hostPort());
  PasteTarget qt(PV_QT_TARGET, "pv-e2e-qt-target");
  ASSERT_TRUE(qt.start());
  ASSERT_TRUE(session.startBackend());
  ASSERT_TRUE(session.startProgram());
  ASSERT_TRUE(session.waitForTrayIcon());
  ASSERT_TRUE(session.signIn());
  const std::string uid = session.sample().user.uid;
  ASSERT_TRUE(test::waitUntil([&] { return NoteV3::noteCountOfUser(uid) == 12; }, 60000));

  // With the backend and the emulator both down, only the local store can supply the note.
  session.stopBackend();
  emulator.stop();
  test::spin(2000);
  std::string text =
      qt.typeAndSettle("", ";thx", "Thank you").value("text").toString().toStdString();
  EXPECT_EQ(text, "Thank you for your help!") << "from the store, with both away";

  // The same port is reused, so the address the program was given reaches the emulator again.
  uint16_t port = emulator.port();
  ASSERT_TRUE(emulator.start(port));
  ASSERT_TRUE(session.startBackend());
  // The note is written after the backend's own notes, which would replace it.
  ASSERT_TRUE(session.waitForNotesInEmulator());
  double back = now();
  // The sample JSON of the ;thx note is copied and only its content and timestamp are changed.
  const SampleNote note = sampleNote(sampleNotes(session.sample()), ";thx");
  Json changed;
  for (const auto& json : session.sample().notes)
    if (jsonread::string(json, "id") == note.id) changed = json;
  changed["content"] = {
      {"type", "doc"},
      {"content",
       {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", "Thanks a lot!"}}}}}}}};
  // updated_at is set five seconds past the current time, later than the timestamps the note
  // already has.
  changed["updated_at"] = QDateTime::currentSecsSinceEpoch() + 5;
  test::FirestoreRestClient firestore(emulator.hostPort(), RoadSession::projectId());
  ASSERT_TRUE(firestore.setDocument(
      {"workspaces", *jsonread::string(changed, "workspace_id"), "notes", note.id}, changed));
  // The change counts as arrived only once the program's local store holds the new text; polls for
  // up to two minutes.
  bool caughtUp = test::waitUntil(
      [&] {
        auto stored = RealmFetchable<NoteV3>::fetchObject(note.id);
        return stored && stored->contentJSONString.find("Thanks a lot!") != std::string::npos;
      },
      120000);
  printFigure("restart.ms_until_the_change_is_stored", now() - back, "ms");
  ASSERT_TRUE(caughtUp) << "the change written after the restart never arrived";
  text = qt.typeAndSettle("", ";thx", "Thanks a lot!").value("text").toString().toStdString();
  EXPECT_EQ(text, "Thanks a lot!");
}

// 1,000 characters at one key per millisecond, abbreviations among words.
TEST_F(Faults, ATypingStormExpandsEveryAbbreviationAndLosesNoKey) {
  RoadSession session;
  PasteTarget qt(PV_QT_TARGET, "pv-e2e-qt-target");
  ASSERT_TRUE(qt.start());
  ASSERT_TRUE(session.startBackend());
  ASSERT_TRUE(session.startProgram());
  ASSERT_TRUE(session.waitForTrayIcon());

  const TypingStorm storm = typingStorm();
  const std::string& typed = storm.typed;
  const std::string& expected = storm.expected;
  // The popover a plain start opens would take the focus from the target.
  ASSERT_TRUE(session.openPopover("Login"));
  // The pause lets the popover finish taking the focus before the target is focused.
  test::spin(500);
  // Signed out first: what the target takes of a storm with nothing expanded.
  ASSERT_TRUE(qt.focus());
  ASSERT_TRUE(qt.clear());
  // One millisecond per key, with no sign-in yet, is the baseline: any loss here is the target's,
  // not the expansion's.
  xdo::type(typed, 1);
  std::string plain = qt.settled(2000, 30000).value("text").toString().toStdString();
  printFigure("storm.signed_out_text_length_got", double(plain.size()), "bytes");
  EXPECT_EQ(plain, typed) << "the target lost keys without any expansion";

  ASSERT_TRUE(session.signIn());
  ASSERT_TRUE(test::waitUntil(
      [&] { return NoteV3::noteCountOfUser(session.sample().user.uid) == 12; }, 60000));
  // A sign-in shows the popover again.
  ASSERT_TRUE(session.openPopover("Logout"));
  test::spin(500);
  ASSERT_TRUE(qt.focus());
  ASSERT_TRUE(qt.clear());
  double start = now();
  xdo::type(typed, 1);
  // The time xdotool took to type the storm, which can exceed 1 ms per character.
  double typedIn = now() - start;
  std::string text = qt.settled(2000, 30000).value("text").toString().toStdString();
  printFigure("storm.characters_typed", double(typed.size()), "characters");
  printFigure("storm.typing_ms", typedIn, "ms");
  printFigure("storm.abbreviations_typed", storm.abbreviations, "abbreviations");
  int expanded = 0;
  // Counts non-overlapping occurrences of each note's text, stepping past each match, so a note
  // expanded twice counts 2.
  for (const auto& [abbr, note] : storm.expansions)
    for (size_t at = 0; (at = text.find(note, at)) != std::string::npos; at += note.size())
      ++expanded;
  printFigure("storm.expansions_found", expanded, "expansions");
  printFigure("storm.text_length_expected", double(expected.size()), "bytes");
  printFigure("storm.text_length_got", double(text.size()), "bytes");
  EXPECT_EQ(text, expected);

  // The same words at a fast typist's pace, for comparison.
  ASSERT_TRUE(qt.focus());
  ASSERT_TRUE(qt.clear());
  // The same storm at 15 ms per key, with its result printed beside the 1 ms run.
  xdo::type(typed, 15);
  std::string paced = qt.settled(2000, 60000).value("text").toString().toStdString();
  printFigure("storm.at_15ms_text_length_got", double(paced.size()), "bytes");
  // Printed as 1 when the paced text matches exactly, otherwise 0.
  printFigure("storm.at_15ms_matches_expected", paced == expected ? 1 : 0, "(1 yes, 0 no)");
  EXPECT_EQ(paced, expected);
}

}  // namespace
}  // namespace pv::e2e
