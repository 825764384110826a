/*
 * Tests LoginSync's realtime listeners against the in-memory realtime database. Each test pushes
 * document or query snapshots through it, then checks what reached the store, how many
 * dataDidChange signals fired and which registrations are still live. The fixture counts those
 * signals and records the clock time at SetUp. The listeners start from that time: user-document
 * actions need an integer updated_at strictly after it, and note queries filter on updated_at
 * greater than it. Listener lifetimes are checked when a listener is replaced, on sign-out and
 * when the sync itself is destroyed.
 */
#include <sqlite3.h>

#include <sstream>

#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/state/GlobalVariables.h"
#include "model/store/Database.h"
#include "model/text/Utf8.h"
#include "model/workspaces/Workspace.h"
#include "model/workspaces/WorkspaceMembership.h"
#include "platform/memory/MemoryRealtimeDatabase.h"
#include "sync/LoginSync.h"
#include "sync/SyncTest.h"

namespace pv::test {
namespace {

// The in-memory database routes pushes by path, so these must equal the paths that
// listenToUserDocument("user-1") and listenToWorkspaceNotes("w1") register.
const DocumentPath kUserDocument{"users", "user-1"};
const DocumentPath kNotesOfW1{"workspaces", "w1", "notes"};

// The true flag marks the document as existing; the "missing document" case builds one with false
// instead.
DocumentSnapshot document(const Json& data) { return DocumentSnapshot{true, data.dump()}; }

DocumentChange change(const Json& data, DocumentChange::Kind kind = DocumentChange::Kind::added) {
  // The change's document id comes from the JSON "id" field, or is empty when that field is
  // absent.
  return DocumentChange{kind, jsonread::string(data, "id").value_or(""), data.dump()};
}

class RealtimeListenersTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    raised = 0;
    counting = dataDidChange().subscribe([this] { ++raised; });
    // Nothing advances the clock between SetUp and a test's first listen call, so that listener's
    // start equals startTime and cases can be written relative to it.
    startTime = int64_t(clock.now());
  }

  // Captures what the test prints to the console.
  std::string printed(const std::function<void()>& action) {
    // Only the text appended while action runs is returned, by slicing from the length printed
    // before it.
    size_t before = printedSoFar().size();
    action();
    return printedSoFar().substr(before);
  }

  Subscription counting;
  // Number of dataDidChange signals since SetUp, or since a test last set it back to zero.
  int raised = 0;
  int64_t startTime = 0;
};

// Each case uses its own workspace id, so the check sees only that snapshot's effect. Only
// startTime + 1 applies. The earlier time, the equal time, 1.5 seconds, a time given as text, a
// missing or differently cased action, an array workspace, a missing document, an error and broken
// JSON are all rejected.
TEST_F(RealtimeListenersTest, UserDocumentIsActedOnOnlyAfterTheStartTime) {
  sync->listenToUserDocument("user-1");
  auto created = [&](int64_t updatedAt, const char* id) {
    return Json{{"updated_at", updatedAt},
                {"action", "create_workspace"},
                {"workspace", workspaceJSON(id)}};
  };
  struct Case {
    const char* name;
    std::optional<DocumentSnapshot> snapshot;
    std::optional<std::string> error;
    const char* workspace;
    bool applied;
  } cases[] = {
      {"as it was before the start", document(created(startTime - 100, "w0")), {}, "w0", false},
      {"at the start time", document(created(startTime, "wa")), {}, "wa", false},
      {"one second later", document(created(startTime + 1, "wb")), {}, "wb", true},
      {"fractional time",
       document(Json{{"updated_at", startTime + 1.5},
                     {"action", "create_workspace"},
                     {"workspace", workspaceJSON("wc")}}),
       {},
       "wc",
       false},
      {"time as text",
       document(Json{{"updated_at", std::to_string(startTime + 5)},
                     {"action", "create_workspace"},
                     {"workspace", workspaceJSON("wd")}}),
       {},
       "wd",
       false},
      {"no action",
       document(Json{{"updated_at", startTime + 5}, {"workspace", workspaceJSON("we")}}),
       {},
       "we",
       false},
      {"workspace not an object",
       document(Json{{"updated_at", startTime + 5},
                     {"action", "create_workspace"},
                     {"workspace", Json::array({workspaceJSON("wf")})}}),
       {},
       "wf",
       false},
      {"missing document",
       DocumentSnapshot{false, created(startTime + 5, "wg").dump()},
       {},
       "wg",
       false},
      {"error", document(created(startTime + 5, "wh")), "permission denied", "wh", false},
      {"not JSON", DocumentSnapshot{true, "{\"updated_at\": "}, {}, "wi", false},
      {"unknown action",
       document(Json{{"updated_at", startTime + 5},
                     {"action", "Create_Workspace"},
                     {"workspace", workspaceJSON("wj")}}),
       {},
       "wj",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    realtime.pushDocument(kUserDocument, c.snapshot, c.error);
    EXPECT_EQ(Workspace::fetchObject(c.workspace).has_value(), c.applied);
  }
  // Even the one workspace that was created raises no signal.
  EXPECT_EQ(raised, 0);
}

// One non-object entry rejects the whole list without a signal, and so does a non-array. An empty
// list signals once while storing nothing. An object without text stores nothing but still
// signals.
TEST_F(RealtimeListenersTest, AbbreviationChangesStoreAllOrNothingAndSignalOnce) {
  sync->listenToUserDocument("user-1");
  auto update = [&](Json list) {
    return document(
        Json{{"updated_at", startTime + 1}, {"action", "update_abbr"}, {"abbrs", list}});
  };
  struct Case {
    const char* name;
    Json abbrs;
    int64_t stored;
    int raised;
  } cases[] = {
      {"an object and a number", Json::array({abbrJSON("x1"), 7}), 0, 0},
      {"not an array", abbrJSON("x2"), 0, 0},
      {"empty", Json::array(), 0, 1},
      {"two objects", Json::array({abbrJSON("x3"), abbrJSON("x4")}), 2, 1},
      {"one without its text", Json::array({Json{{"id", "x5"}, {"updated_at", 1}}}), 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store and the counter are reset for every case, so the expected numbers are per case.
    emptyDatabase();
    raised = 0;
    realtime.pushDocument(kUserDocument, update(c.abbrs));
    EXPECT_EQ(AbbrV3::countObjects(), c.stored);
    EXPECT_EQ(raised, c.raised);
  }
}

TEST_F(RealtimeListenersTest, MembershipChangeIsNotForced) {
  ASSERT_TRUE(WorkspaceMembership::upsertFromJSON(membershipJSON("w1", 500, "owner"), true));
  sync->listenToUserDocument("user-1");
  // The stored membership has updated_at 500. Pushes at 400 and at the equal 500 both leave the
  // role "owner"; only 501 replaces it.
  for (int64_t updatedAt : {400, 500}) {
    realtime.pushDocument(
        kUserDocument, document(Json{{"updated_at", startTime + 1},
                                     {"action", "update_membership"},
                                     {"membership", membershipJSON("w1", updatedAt, "viewer")}}));
    EXPECT_EQ(WorkspaceMembership::fetchObject("w1")->roleString, "owner") << updatedAt;
  }
  realtime.pushDocument(kUserDocument,
                        document(Json{{"updated_at", startTime + 1},
                                      {"action", "update_membership"},
                                      {"membership", membershipJSON("w1", 501, "viewer")}}));
  EXPECT_EQ(WorkspaceMembership::fetchObject("w1")->roleString, "viewer");
  EXPECT_EQ(raised, 0);
}

TEST_F(RealtimeListenersTest, EveryChangedNoteIsPrintedStoredAndSignalled) {
  sync->listenToWorkspaceNotes("w1");
  // The query is registered on the workspace's notes with updated_at > startTime.
  auto registration = realtime.registrations().at(0);
  EXPECT_EQ(registration.path, kNotesOfW1);
  EXPECT_EQ(registration.field, "updated_at");
  EXPECT_EQ(registration.greaterThan, startTime);

  ASSERT_TRUE(NoteV3::upsertFromJSON(noteJSON("gone", "w1", 100, "Before")));
  // The "gone" note is stored at 100 and then arrives as removed at 200 titled "Last". The
  // "broken" change has only an id.
  QuerySnapshot snapshot{
      {change(noteJSON("n1", "w1")), change(noteJSON("n2", "w1")),
       change(noteJSON("gone", "w1", 200, "Last"), DocumentChange::Kind::removed),
       change(Json{{"id", "broken"}})}};
  std::string out = printed([&] { realtime.pushQuery(kNotesOfW1, snapshot); });

  EXPECT_TRUE(NoteV3::fetchObject("n1"));
  EXPECT_TRUE(NoteV3::fetchObject("n2"));
  EXPECT_EQ(NoteV3::fetchObject("gone")->title, "Last");  // removed from the query, still merged
  EXPECT_FALSE(NoteV3::fetchObject("broken"));
  EXPECT_EQ(raised, 4);  // one per note, the one that did not merge too
  size_t lines = 0;
  // Counts occurrences of the prefix, resuming one byte past each hit.
  for (size_t at = out.find("NOTE COMING... {"); at != std::string::npos;
       at = out.find("NOTE COMING... {", at + 1))
    ++lines;
  EXPECT_EQ(lines, 4u) << out;
  EXPECT_NE(out.find(R"("id":"n1")"), std::string::npos) << out;

  // An error snapshot is ignored and the listener goes on.
  realtime.pushQuery(kNotesOfW1, std::nullopt, "unavailable");
  realtime.pushQuery(kNotesOfW1, QuerySnapshot{{change(noteJSON("n3", "w1"))}});
  EXPECT_TRUE(NoteV3::fetchObject("n3"));
  // After the error snapshot, one listener is still live.
  EXPECT_EQ(realtime.liveCount(), 1u);
}

// A burst arrives as large snapshots of large notes: each snapshot is one
// commit of the store, and each note's line is kept short.
TEST_F(RealtimeListenersTest, ASnapshotIsStoredInOneCommitAndItsLinesStayShort) {
  sync->listenToWorkspaceNotes("w1");
  QuerySnapshot snapshot;
  for (int i = 0; i < 300; ++i) {
    Json note = noteJSON("burst-" + std::to_string(i), "w1", 200, "Burst");
    // Far past the line's length, with a letter of two bytes on either side
    // of its end or across it (the text starts 44 bytes into the print).
    note["content"]["content"][0]["content"][0]["text"] =
        std::string(1955 + i % 3, 'x') + "é" + std::string(20000, 'y');
    snapshot.changes.push_back(change(note));
  }
  int commits = 0;
  // Counts SQLite commits on the shared connection while the snapshot is pushed. Returning 0 lets
  // every commit go through.
  sqlite3_commit_hook(
      sharedRealm().sql().getHandle(),
      [](void* count) {
        ++*static_cast<int*>(count);
        return 0;
      },
      &commits);
  std::string out = printed([&] { realtime.pushQuery(kNotesOfW1, snapshot); });
  // The hook is removed here because it writes to a local variable that stops existing when the
  // test returns.
  sqlite3_commit_hook(sharedRealm().sql().getHandle(), nullptr, nullptr);

  EXPECT_EQ(commits, 1);
  EXPECT_EQ(NoteV3::countObjects(), 300);
  EXPECT_EQ(raised, 300) << "still one signal per note";
  // With the text starting 44 bytes into the print, the two-byte é starts at byte 1999, 2000 or
  // 2001 for i % 3 = 0, 1 or 2.
  std::istringstream lines(out);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 matches the prefix only at the start of the line.
    if (line.rfind("NOTE COMING... {", 0) != 0) continue;
    ++count;
    EXPECT_LT(line.size(), 2100u);
    bool valid = true;
    // decode advances at and clears valid on bad UTF-8, which ends the walk.
    for (size_t at = 0; at < line.size() && valid;) utf8::decode(line, at, valid);
    EXPECT_TRUE(valid) << "cut inside a letter";
    EXPECT_NE(line.find(" bytes)"), std::string::npos) << "says how long the whole note is";
  }
  EXPECT_EQ(count, 300);
}

TEST_F(RealtimeListenersTest, OneNotesListenerPerWorkspace) {
  sync->listenToWorkspaceNotes("w1");
  // The second listen for w1 comes 5 seconds later but adds no registration, so the first one
  // keeps startTime.
  clock.advance(5);
  sync->listenToWorkspaceNotes("w1");
  sync->listenToWorkspaceNotes("w2");
  auto registrations = realtime.registrations();
  ASSERT_EQ(registrations.size(), 2u);
  EXPECT_EQ(registrations[0].greaterThan, startTime);
  EXPECT_EQ(registrations[1].path, (DocumentPath{"workspaces", "w2", "notes"}));
  EXPECT_EQ(sync->workspaceGroupListener().size(), 2u);
}

TEST_F(RealtimeListenersTest, UserDocumentListenerIsReplacedAndStopped) {
  sync->listenToUserDocument("user-1");
  // The user-2 listener starts at startTime + 10, so the push at startTime + 5 below falls before
  // it.
  clock.advance(10);
  sync->listenToUserDocument("user-2");
  auto registrations = realtime.registrations();
  ASSERT_EQ(registrations.size(), 2u);
  EXPECT_FALSE(registrations[0].live);
  EXPECT_EQ(registrations[1].path, (DocumentPath{"users", "user-2"}));
  EXPECT_TRUE(registrations[1].live);

  // The new one counts from its own start.
  realtime.pushDocument({"users", "user-2"}, document(Json{{"updated_at", startTime + 5},
                                                           {"action", "create_workspace"},
                                                           {"workspace", workspaceJSON("early")}}));
  EXPECT_FALSE(Workspace::fetchObject("early"));

  // Passing no user clears the listener and stops its registration.
  sync->listenToUserDocument(std::nullopt);
  EXPECT_FALSE(sync->userListener());
  EXPECT_EQ(realtime.liveCount(), 0u);
}

TEST_F(RealtimeListenersTest, SignOutStopsEveryListener) {
  sync->handleLoginState(true);
  sync->listenToWorkspaceNotes("w1");
  sync->listenToWorkspaceNotes("w2");
  // Sign-in adds the user listener to the two note listeners, making 3.
  ASSERT_EQ(realtime.liveCount(), 3u);

  sync->handleLoginState(false);
  EXPECT_EQ(realtime.liveCount(), 0u);
  EXPECT_FALSE(sync->userListener());
  EXPECT_TRUE(sync->workspaceGroupListener().empty());
  EXPECT_FALSE(sync->lastLoginValue());

  // These paths no longer have live listeners, so nothing is stored or signalled.
  realtime.pushDocument(kUserDocument, document(Json{{"updated_at", startTime + 5},
                                                     {"action", "update_abbr"},
                                                     {"abbrs", Json::array({abbrJSON("late")})}}));
  realtime.pushQuery(kNotesOfW1, QuerySnapshot{{change(noteJSON("late", "w1"))}});
  EXPECT_EQ(AbbrV3::countObjects(), 0);
  EXPECT_EQ(NoteV3::countObjects(), 0);
  EXPECT_EQ(raised, 0);

  // A later sign-in starts fresh listeners.
  sync->handleLoginState(true);
  EXPECT_EQ(realtime.liveCount(), 1u);
}

TEST_F(RealtimeListenersTest, SyncGoneLeavesListenersInert) {
  auto owned = std::make_unique<LoginSync>(realtime);
  owned->listenToUserDocument("user-1");
  owned->listenToWorkspaceNotes("w1");
  // Destroying the sync stops its registrations, so a later push stores nothing.
  owned.reset();
  EXPECT_EQ(realtime.liveCount(), 0u);
  realtime.pushQuery(kNotesOfW1, QuerySnapshot{{change(noteJSON("late", "w1"))}});
  EXPECT_EQ(NoteV3::countObjects(), 0);
}

}  // namespace
}  // namespace pv::test
