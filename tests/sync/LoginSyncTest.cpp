/*
 * Tests LoginSync's sign-in sequence against a FakeBackend. The sequence is a memberships update
 * and an abbreviations fetch, then the workspaces and each workspace's notes. Notes and
 * abbreviations are paged by last_evaluated_key, and their lower bounds are stored only after a
 * complete pass. The helpers build lists of note and abbreviation JSON and pull the page keys out
 * of recorded requests. awaitRequests waits for a request count, then spins briefly so that the
 * replies are handled. Tests with several cases rebuild the backend and a LoginSync for each case,
 * so that each case starts with its own canned replies.
 */
#include <SQLiteCpp/Database.h>

#include "auth/LoginCallback.h"
#include "auth/PendingSignIn.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/signin/AuthManager.h"
#include "model/state/GlobalVariables.h"
#include "model/store/Database.h"
#include "model/workspaces/Workspace.h"
#include "sync/SyncTest.h"

namespace pv::test {
namespace {

using Key = UserDefaultUtil::Key;

// One entry per request, none for a request without last_evaluated_key, so a chain shows the first
// page as nullopt.
std::vector<std::optional<std::string>> keysOf(const std::vector<RecordedRequest>& requests) {
  std::vector<std::optional<std::string>> keys;
  for (const auto& r : requests) keys.push_back(r.queryItem("last_evaluated_key"));
  return keys;
}

// IDs run workspaceID-n0, -n1 and so on, so notes of different workspaces never share an ID; all
// get the same updatedAt.
std::vector<Json> notes(const std::string& workspaceID, int count, int64_t updatedAt = 100) {
  std::vector<Json> out;
  for (int i = 0; i < count; ++i)
    out.push_back(noteJSON(workspaceID + "-n" + std::to_string(i), workspaceID, updatedAt));
  return out;
}

// IDs run a0, a1 and so on, all with the same updatedAt.
std::vector<Json> abbrs(int count, int64_t updatedAt = 100) {
  std::vector<Json> out;
  for (int i = 0; i < count; ++i) out.push_back(abbrJSON("a" + std::to_string(i), updatedAt));
  return out;
}

class LoginSyncTest : public SyncTest {
 protected:
  // Waits until the backend has received `count` requests to the endpoint,
  // then a little longer, so that their answers are handled too.
  bool awaitRequests(Endpoint endpoint, size_t count, int timeoutMs = 8000) {
    bool reached =
        waitUntil([&] { return backend->requestsTo(endpoint).size() >= count; }, timeoutMs);
    // The spin always runs, and the result reports only whether the count was reached in time.
    spin(100);
    return reached;
  }
};

TEST_F(LoginSyncTest, LaunchSendsMembershipsThenAbbreviationsBeforeAnyAnswer) {
  backend->setWorkspaces({workspaceJSON("w1")});
  sync->handleLoginState(true);

  // Both requests are made inside the call; the workspaces wait for the answer.
  std::string api = backend->apiBase() + "/v2";
  // Checked right after the call, before any turn of the event loop, so only requests sent within
  // handleLoginState appear: the memberships patch, then the abbrs get.
  EXPECT_EQ(printedSoFar(), "INCOMING method: patch, url: " + api +
                                "/workspaces/multiple_memberships\n"
                                "INCOMING method: get, url: " +
                                api + "/abbrs\n");
  ASSERT_TRUE(sync->userListener());
  // The first realtime registration is the signed-in user's own document.
  EXPECT_EQ(realtime.registrations().at(0).path, (DocumentPath{"users", "user-1"}));
  EXPECT_TRUE(sync->lastLoginValue());

  ASSERT_TRUE(awaitRequests(Endpoint::multipleNotes, 1));
  const auto& all = backend->requests();
  // The index of the first request with the path, or all.size() when there is none, so a missing
  // request fails the EXPECT_LT checks below.
  auto position = [&](const std::string& path) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].path == path) return i;
    return all.size();
  };
  // The required order is memberships update, then workspaces, then the notes of w1.
  EXPECT_LT(position("/v2/workspaces/multiple_memberships"), position("/v2/workspaces"));
  EXPECT_LT(position("/v2/workspaces"), position("/v2/workspaces/w1/multiple_notes"));
  EXPECT_EQ(sync->workspaceGroupListener().count("w1"), 1u);

  // Signed in again while signed in: nothing new.
  backend->clearRequests();
  // A second true while signed in must send nothing, checked over a 200 ms spin.
  sync->handleLoginState(true);
  spin(200);
  EXPECT_TRUE(backend->requests().empty());
}

TEST_F(LoginSyncTest, SignedOutUserSendsNothing) {
  // Without uid in the keychain, a sign-in sends no request and makes no user listener.
  keychain.items.erase("uid");
  sync->handleLoginState(true);
  spin(200);
  EXPECT_TRUE(backend->requests().empty());
  EXPECT_FALSE(sync->userListener());
}

TEST_F(LoginSyncTest, FailedMembershipsUpdateStillFetchesWorkspaces) {
  // Three failures of the memberships update: an error status, an unparsable body, and a reply
  // that never comes; 9 s leaves the stalled case time to reach the workspaces request.
  struct Case {
    const char* name;
    CannedReply reply;
  } cases[] = {
      {"500", CannedReply{500, R"({"message":"boom"})"}},
      {"malformed", CannedReply{200, "{\"access_token\": "}},
      {"time-out", CannedReply{200, "", "application/json", CannedReply::Fault::stall}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.reset();  // the old one restores the settings when it goes
    backend = std::make_unique<FakeBackend>();
    auto fresh = std::make_unique<LoginSync>(realtime);
    backend->setWorkspaces({workspaceJSON("w1")});
    // Only the memberships endpoint gets the failing reply; workspaces are answered normally.
    backend->setReply(Endpoint::updateMemberships, c.reply);
    fresh->handleLoginState(true);
    EXPECT_TRUE(awaitRequests(Endpoint::workspaces, 1, 9000));
    EXPECT_TRUE(Workspace::fetchObject("w1"));
    // No failed reply may replace the fixture's kToken.
    EXPECT_EQ(keychain.items["accessToken"], kToken);
  }
}

TEST_F(LoginSyncTest, MembershipsAnswerReplacesTheTokenOnlyWhenNotEmpty) {
  // An empty token in the answer must keep the stored one; a non-empty one replaces it in the
  // keychain and in later Authorization headers.
  for (std::string token : {"", "new-token-9d2e"}) {
    SCOPED_TRACE(token);
    // Reset each turn, so the empty-token case does not start with the token the other case wrote.
    keychain.items["accessToken"] = kToken;
    backend.reset();  // the old one restores the settings when it goes
    backend = std::make_unique<FakeBackend>();
    auto fresh = std::make_unique<LoginSync>(realtime);
    backend->setAccessToken(token);
    backend->setWorkspaces({workspaceJSON("w1")});
    fresh->handleLoginState(true);
    ASSERT_TRUE(awaitRequests(Endpoint::multipleNotes, 1));

    // For "" the expected token is kToken; for "new-token-9d2e" it is that string.
    std::string expected = token.empty() ? kToken : token;
    EXPECT_EQ(keychain.items["accessToken"], expected);
    // The workspaces and notes requests, sent after the memberships answer, must both carry the
    // expected token.
    for (auto endpoint : {Endpoint::workspaces, Endpoint::multipleNotes})
      EXPECT_EQ(backend->requestsTo(endpoint).at(0).header("Authorization"), "Bearer " + expected);
  }
}

TEST_F(LoginSyncTest, WorkspacesNoLongerAnsweredLoseTheirNotesButNotTheirMemberships) {
  // Both memberships are stored and answered by the backend, but the workspaces answer names only
  // w1.
  for (const char* id : {"w1", "w2"})
    ASSERT_TRUE(WorkspaceMembership::upsertFromJSON(membershipJSON(id), true));
  ASSERT_TRUE(NoteV3::upsertFromJSON(noteJSON("kept", "w1")));
  ASSERT_TRUE(NoteV3::upsertFromJSON(noteJSON("stale", "w2")));
  // A note already marked deleted in w2 is expected to stay, unlike the live one.
  Json deleted = noteJSON("stale-deleted", "w2");
  deleted["is_deleted"] = true;
  ASSERT_TRUE(NoteV3::upsertFromJSON(deleted));
  backend->setMemberships({membershipJSON("w1"), membershipJSON("w2")});
  backend->setWorkspaces({workspaceJSON("w1")});

  sync->handleLoginState(true);
  ASSERT_TRUE(awaitRequests(Endpoint::multipleNotes, 1));

  EXPECT_TRUE(NoteV3::fetchObject("kept"));
  EXPECT_FALSE(NoteV3::fetchObject("stale"));
  EXPECT_TRUE(NoteV3::fetchObject("stale-deleted"));
  EXPECT_TRUE(WorkspaceMembership::fetchObject("w2"));
  // No group listener is made for the workspace missing from the answer.
  EXPECT_EQ(sync->workspaceGroupListener().count("w2"), 0u);
}

// Three launches: the note is stored, lost with its workspace's absence from
// the answer, and asked for again from the start once the workspace is back.
TEST_F(LoginSyncTest, AWorkspaceBackAfterAnAnswerWithoutItGetsAllItsNotesAgain) {
  ASSERT_TRUE(WorkspaceMembership::upsertFromJSON(membershipJSON("w1"), true));
  backend->setMemberships({membershipJSON("w1")});
  backend->setNotes("w1", {noteJSON("n1", "w1")});
  // Each launch moves the clock 60 s on, uses a new LoginSync with a new workspaces answer, and
  // waits for the workspaces request plus 200 ms.
  auto launch = [&](std::vector<Json> workspaces) {
    backend->clearRequests();
    backend->setWorkspaces(std::move(workspaces));
    clock.advance(60);
    auto fresh = std::make_unique<LoginSync>(realtime);
    fresh->handleLoginState(true);
    EXPECT_TRUE(awaitRequests(Endpoint::workspaces, 1));
    spin(200);
  };

  launch({workspaceJSON("w1")});
  ASSERT_TRUE(NoteV3::fetchObject("n1"));
  // A nonzero bound after the first launch is what makes the "0" asked for in the third launch
  // meaningful.
  ASSERT_GT(Workspace::fetchObject("w1")->lastUpdatedAt, 0);

  launch({});
  EXPECT_FALSE(NoteV3::fetchObject("n1"));
  // With w1 absent, its note is removed and no notes request is made.
  EXPECT_TRUE(backend->requestsTo(Endpoint::multipleNotes).empty());

  launch({workspaceJSON("w1")});
  auto requests = backend->requestsTo(Endpoint::multipleNotes);
  ASSERT_EQ(requests.size(), 1u);
  // The returning workspace asks from 0, not from its earlier bound, and then records the current
  // clock.
  EXPECT_EQ(requests[0].queryItem("updated_at"), "0");
  EXPECT_TRUE(NoteV3::fetchObject("n1"));
  EXPECT_EQ(Workspace::fetchObject("w1")->lastUpdatedAt, int64_t(clock.now()));
}

TEST_F(LoginSyncTest, NotesPagesFollowTheirKeysAndAdvanceTheWorkspaceAfterTheLast) {
  backend->setWorkspaces({workspaceJSON("w1")});
  backend->setNotes("w1", notes("w1", 7));
  // Seven notes at two per page give four requests: the first without a key, then page-2, page-4
  // and page-6, the last page holding one note.
  backend->setPageSize(2);

  sync->handleLoginState(true);
  // Time moves on while the pages arrive; the workspace keeps the first request's.
  ASSERT_TRUE(
      waitUntil([&] { return !backend->requestsTo(Endpoint::multipleNotes).empty(); }, 5000));
  double start = clock.now();
  clock.advance(60);
  ASSERT_TRUE(awaitRequests(Endpoint::multipleNotes, 4));

  auto requests = backend->requestsTo(Endpoint::multipleNotes);
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(keysOf(requests),
            (std::vector<std::optional<std::string>>{std::nullopt, "page-2", "page-4", "page-6"}));
  // Every page repeats updated_at 0; only the key changes from page to page.
  for (const auto& r : requests) EXPECT_EQ(r.queryItem("updated_at"), "0");
  EXPECT_EQ(NoteV3::countObjects(), 7);
  // start was read at the first notes request, before the 60 s advance, so the stored bound is the
  // first request's time.
  EXPECT_EQ(Workspace::fetchObject("w1")->lastUpdatedAt, int64_t(start));
}

TEST_F(LoginSyncTest, FailedNotesPageIsFetchedAgainByTheNextSync) {
  // Each case breaks the second page, page-2: a server error, a body cut off midway, a notes field
  // that is not a list, and a page that names its own key as the next one.
  struct Case {
    const char* name;
    CannedReply reply;
  } cases[] = {
      {"500", CannedReply{500, R"({"message":"boom"})"}},
      {"truncated", CannedReply{200, R"({"notes": [], "x": ")", "application/json",
                                CannedReply::Fault::closeMidBody}},
      {"malformed", CannedReply{200, R"({"notes": 7})"}},
      {"loops on its key", CannedReply{200, R"({"notes": [], "last_evaluated_key": "page-2"})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case so the note counts start from zero.
    emptyDatabase();
    backend.reset();  // the old one restores the settings when it goes
    backend = std::make_unique<FakeBackend>();
    auto fresh = std::make_unique<LoginSync>(realtime);
    backend->setWorkspaces({workspaceJSON("w1")});
    backend->setNotes("w1", notes("w1", 4));
    backend->setPageSize(2);
    backend->setReplyForKey(Endpoint::multipleNotes, "page-2", c.reply);

    fresh->handleLoginState(true);
    ASSERT_TRUE(awaitRequests(Endpoint::multipleNotes, 2));
    spin(200);
    // Exactly two requests: the failure ends the chain, with no retry and no third page.
    EXPECT_EQ(backend->requestsTo(Endpoint::multipleNotes).size(), 2u);
    EXPECT_EQ(NoteV3::countObjects(), 2);  // the first page stays
    // The pass did not finish, so the workspace's bound stays 0.
    EXPECT_EQ(Workspace::fetchObject("w1")->lastUpdatedAt, 0);

    // The next sync asks from the same bound and gets the rest.
    backend->clearReply(Endpoint::multipleNotes);
    backend->clearRequests();
    clock.advance(10);
    // Out and in again, since a repeated true alone sends nothing.
    fresh->handleLoginState(false);
    fresh->handleLoginState(true);
    ASSERT_TRUE(awaitRequests(Endpoint::multipleNotes, 2));
    EXPECT_EQ(backend->requestsTo(Endpoint::multipleNotes).at(0).queryItem("updated_at"), "0");
    EXPECT_EQ(NoteV3::countObjects(), 4);
    // After a complete pass the bound is the clock at that sync.
    EXPECT_EQ(Workspace::fetchObject("w1")->lastUpdatedAt, int64_t(clock.now()));
  }
}

TEST_F(LoginSyncTest, PageTheStoreDidNotTakeEndsTheChainAndIsFetchedAgain) {
  ASSERT_TRUE(Workspace::upsertFromJSON(workspaceJSON("w1")));
  backend->setNotes("w1", notes("w1", 4));
  backend->setAbbrs(abbrs(4));
  backend->setPageSize(2);
  {
    // Another process holds the store's write lock past the busy timeout.
    SQLite::Database other(sharedRealm().path().string(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes SQLite's write lock at once and holds it until ROLLBACK, so every
    // write LoginSync attempts meanwhile is blocked.
    other.exec("BEGIN IMMEDIATE");
    // The workspaces answer and the abbreviations fetch are driven directly, without the login
    // sequence.
    sync->handleWorkspacesResponse(GetWorkspacesResponse{{*Workspace::fetchObject("w1")}},
                                   "user-1");
    sync->fetchAbbrsSinceLastUpdate();
    ASSERT_TRUE(awaitRequests(Endpoint::multipleNotes, 1));
    ASSERT_TRUE(awaitRequests(Endpoint::abbrs, 1));
    // Holds the lock for 2.5 s, while the answers to both first pages are handled.
    spin(2500);
    other.exec("ROLLBACK");
  }
  // One request each: a page the store did not take is not followed by its key.
  EXPECT_EQ(backend->requestsTo(Endpoint::multipleNotes).size(), 1u);
  EXPECT_EQ(backend->requestsTo(Endpoint::abbrs).size(), 1u);
  EXPECT_EQ(NoteV3::countObjects(), 0);
  EXPECT_EQ(Workspace::fetchObject("w1")->lastUpdatedAt, 0);
  // Neither bound is written: the workspace's stays 0 and the abbreviations dictionary stays
  // absent.
  EXPECT_EQ(UserDefaultUtil::getIntDictionary(Key::lastUpdatedAbbrs), std::nullopt);

  backend->clearRequests();
  sync->handleWorkspacesResponse(GetWorkspacesResponse{{*Workspace::fetchObject("w1")}}, "user-1");
  sync->fetchAbbrsSinceLastUpdate();
  ASSERT_TRUE(awaitRequests(Endpoint::multipleNotes, 2));
  ASSERT_TRUE(awaitRequests(Endpoint::abbrs, 2));
  // The second pass asks from 0 and stores all four notes and all four abbreviations.
  EXPECT_EQ(backend->requestsTo(Endpoint::multipleNotes).at(0).queryItem("updated_at"), "0");
  EXPECT_EQ(NoteV3::countObjects(), 4);
  EXPECT_EQ(AbbrV3::countObjects(), 4);
}

TEST_F(LoginSyncTest, AbbreviationTimeIsWrittenOnlyAfterTheLastPage) {
  // Another user's entry, which every write below must keep.
  UserDefaultUtil::setIntDictionary({{"other-user", 42}}, Key::lastUpdatedAbbrs);
  backend->setAbbrs(abbrs(5));
  backend->setPageSize(2);
  // The last page hangs: nothing may be written before it arrives.
  backend->setReplyForKey(Endpoint::abbrs, "page-4",
                          CannedReply{200, "", "application/json", CannedReply::Fault::stall});
  double start = clock.now();

  sync->handleLoginState(true);
  clock.advance(30);
  ASSERT_TRUE(awaitRequests(Endpoint::abbrs, 3));
  auto requests = backend->requestsTo(Endpoint::abbrs);
  EXPECT_EQ(keysOf(requests),
            (std::vector<std::optional<std::string>>{std::nullopt, "page-2", "page-4"}));
  for (const auto& r : requests) EXPECT_EQ(r.queryItem("updated_at"), "0");
  // Four abbreviations from the first two pages are stored even though the third page hangs; only
  // the time is held back.
  EXPECT_EQ(AbbrV3::countObjects(), 4);
  EXPECT_EQ(UserDefaultUtil::getIntDictionary(Key::lastUpdatedAbbrs),
            (std::map<std::string, int64_t>{{"other-user", 42}}));

  // A complete pass writes the time of its first request beside the other entry.
  backend.reset();  // the old one restores the settings when it goes
  backend = std::make_unique<FakeBackend>();
  backend->setAbbrs(abbrs(5));
  backend->setPageSize(2);
  start = clock.now();
  // Out and in again starts a new pass against the new backend.
  sync->handleLoginState(false);
  sync->handleLoginState(true);
  clock.advance(30);
  ASSERT_TRUE(awaitRequests(Endpoint::abbrs, 3));
  EXPECT_EQ(AbbrV3::countObjects(), 5);
  EXPECT_EQ(UserDefaultUtil::getIntDictionary(Key::lastUpdatedAbbrs),
            (std::map<std::string, int64_t>{{"other-user", 42}, {"user-1", int64_t(start)}}));

  // The next sync asks from that time.
  backend->clearRequests();
  sync->handleLoginState(false);
  sync->handleLoginState(true);
  ASSERT_TRUE(awaitRequests(Endpoint::abbrs, 1));
  // The next pass asks from exactly that stored time.
  EXPECT_EQ(backend->requestsTo(Endpoint::abbrs).at(0).queryItem("updated_at"),
            std::to_string(int64_t(start)));
}

TEST_F(LoginSyncTest, NonIntegerAbbreviationTimeEmptiesTheWholeDictionary) {
  // One non-integer value makes the whole stored dictionary unusable: the fetch asks from 0, not
  // from 500, and the dictionary written afterwards holds only user-1 at the current clock.
  UserDefaultUtil::setDictionary({{"other-user", "soon"}, {"user-1", 500}}, Key::lastUpdatedAbbrs);
  backend->setAbbrs(abbrs(1));
  sync->handleLoginState(true);
  ASSERT_TRUE(awaitRequests(Endpoint::abbrs, 1));
  EXPECT_EQ(backend->requestsTo(Endpoint::abbrs).at(0).queryItem("updated_at"), "0");
  EXPECT_EQ(UserDefaultUtil::getIntDictionary(Key::lastUpdatedAbbrs),
            (std::map<std::string, int64_t>{{"user-1", int64_t(clock.now())}}));
}

TEST_F(LoginSyncTest, FailedAbbreviationPageKeepsTheLowerBound) {
  UserDefaultUtil::setIntDictionary({{"user-1", 77}}, Key::lastUpdatedAbbrs);
  backend->setAbbrs(abbrs(3, 100));
  backend->setPageSize(2);
  // The second page fails, so the pass does not finish and user-1's stored 77 must stay unchanged.
  backend->setReplyForKey(Endpoint::abbrs, "page-2", CannedReply{500, "{}"});
  sync->handleLoginState(true);
  ASSERT_TRUE(awaitRequests(Endpoint::abbrs, 2));
  EXPECT_EQ(UserDefaultUtil::getIntDictionary(Key::lastUpdatedAbbrs),
            (std::map<std::string, int64_t>{{"user-1", 77}}));
}

TEST_F(LoginSyncTest, SigningOutAndInAgainThroughTheSignInStateSyncsAgain) {
  GlobalVariables::isLoggedIn().publish(true);
  // Sign-in state changes now reach LoginSync through this subscription, not through direct calls.
  Subscription subscription = GlobalVariables::isLoggedIn().subscribeChanges(
      [this](const bool& value) { sync->handleLoginState(value); });
  backend->setWorkspaces({workspaceJSON("w1")});
  ASSERT_TRUE(awaitRequests(Endpoint::multipleNotes, 1));
  // Two live realtime registrations while signed in; logout must remove both along with the
  // listeners.
  EXPECT_EQ(realtime.liveCount(), 2u);

  AuthManager::shared().logout();
  EXPECT_EQ(realtime.liveCount(), 0u);
  EXPECT_FALSE(sync->userListener());
  EXPECT_TRUE(sync->workspaceGroupListener().empty());

  backend->clearRequests();
  // A sign-in is begun before the callback URL is handled; the URL carries the new access token
  // t2, which the later workspaces request must send.
  PendingSignIn::shared().begin();
  handleOpenURL(
      "macpravik://auth?uid=user-1&email=a%40b.c&access_token=t2&refresh_token=r&"
      "workspace_id=w1",
      {});
  ASSERT_TRUE(awaitRequests(Endpoint::multipleNotes, 1));
  // Signing in again repeats the whole sequence once: one memberships update and one abbreviations
  // fetch.
  EXPECT_EQ(backend->requestsTo(Endpoint::updateMemberships).size(), 1u);
  EXPECT_EQ(backend->requestsTo(Endpoint::abbrs).size(), 1u);
  EXPECT_EQ(backend->requestsTo(Endpoint::workspaces).at(0).header("Authorization"), "Bearer t2");
  EXPECT_EQ(realtime.liveCount(), 2u);
}

}  // namespace
}  // namespace pv::test
