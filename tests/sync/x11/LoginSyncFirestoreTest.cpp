// The listeners over the real realtime database: the official client in its
// hidden page, against the session's Firestore emulator.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/state/GlobalVariables.h"
#include "platform/Services.h"
#include "support/StoreTest.h"
#include "support/backend/FakeBackend.h"
#include "support/firestore/FirestoreRest.h"
#include "support/qt/EventLoop.h"
#include "support/web/WebApplication.h"
#include "sync/LoginSync.h"
#include "web/FirestoreRealtimeDatabase.h"

namespace pv::test {
namespace {

// The database client and the REST client use the same project, so documents written over REST
// reach the listeners.
constexpr const char* kProject = "pv-sync-tests";

class LoginSyncFirestoreTest : public StoreTest {
 protected:
  void SetUp() override {
    ensureWebApplication();
    StoreTest::SetUp();
    emulator = sessionEmulatorHost();
    // GTEST_FAIL returns from SetUp, so nothing below runs without an emulator.
    if (emulator.empty()) GTEST_FAIL() << "no Firestore emulator in this session";
    // Splits the emulator's host:port into the pair the database configuration takes.
    auto address = parseHostPort(emulator);
    ASSERT_TRUE(address);
    database = std::make_unique<FirestoreRealtimeDatabase>(CloudServicesConfiguration{
        kProject, "emulator-placeholder-api-key", address->first, address->second});
    rest = std::make_unique<FirestoreRestClient>(emulator, kProject);
    backend = std::make_unique<FakeBackend>();
    userID = uniqueID("user");
    workspaceID = uniqueID("ws");
    signIn(userID);
    keychain.items["accessToken"] = "t";
    // The listeners count from the real time, as the documents do.
    clock.set(double(std::time(nullptr)));
    // This is the workspace the test waits to see a notes listener for after sign-in.
    backend->setWorkspaces({{{"id", workspaceID},
                             {"updated_at", 100},
                             {"display_name", "Team"},
                             {"plan", "free"},
                             {"created_by", userID},
                             {"created_at", 100},
                             {"current_storage", 0}}});
    changes = dataDidChange().subscribe([this] { ++raised; });
    // Built last, after the clock is set, so its listeners count from the real current time.
    sync = std::make_unique<LoginSync>(*database);
  }
  void TearDown() override {
    // The sync is destroyed first, with a pause for pending work, and only then the backend it
    // talks to.
    sync.reset();
    spin(50);
    backend.reset();
    StoreTest::TearDown();
  }

  // A note with minimal content; updated_at decides whether the notes query admits it.
  Json note(const std::string& id, int64_t updatedAt, const std::string& title) {
    return {{"id", id},         {"title", title},          {"workspace_id", workspaceID},
            {"created_at", 10}, {"updated_at", updatedAt}, {"content", {{"type", "doc"}}}};
  }
  std::vector<std::string> notePath(const std::string& id) {
    return {"workspaces", workspaceID, "notes", id};
  }

  std::string emulator;
  std::unique_ptr<FirestoreRealtimeDatabase> database;
  std::unique_ptr<FirestoreRestClient> rest;
  std::unique_ptr<FakeBackend> backend;
  std::unique_ptr<LoginSync> sync;
  std::string userID, workspaceID;
  Subscription changes;
  int raised = 0;
};

TEST_F(LoginSyncFirestoreTest, ChangesReachTheStoreUntilSignOut) {
  // n1 and n2 at start + 5 and + 6 pass the query's updated_at > start filter. "old" at start does
  // not, which gives 2 signals.
  int64_t start = services::nowSeconds();
  sync->handleLoginState(true);
  ASSERT_TRUE(
      waitUntil([&] { return sync->workspaceGroupListener().count(workspaceID) > 0; }, 10000));
  ASSERT_TRUE(waitUntil([&] { return database->isReady(); }, 20000)) << database->failure();
  spin(1500);  // the listeners' first snapshots

  // Two notes in one commit, one of them too old for the query.
  ASSERT_TRUE(rest->setDocuments({{notePath("n1"), note("n1", start + 5, "One")},
                                  {notePath("n2"), note("n2", start + 6, "Two")},
                                  {notePath("old"), note("old", start, "Old")}}));
  ASSERT_TRUE(waitUntil([&] { return NoteV3::fetchObject("n2").has_value(); }, 10000));
  // Lets n1 and any extra delivery arrive before the count is checked.
  spin(300);
  EXPECT_TRUE(NoteV3::fetchObject("n1"));
  EXPECT_FALSE(NoteV3::fetchObject("old"));
  EXPECT_EQ(raised, 2);

  // The user document: at the start time nothing, one second later stored.
  Json abbr = {{"id", "a1"},   {"note_id", "n1"},         {"workspace_id", workspaceID},
               {"text", "ab"}, {"updated_at", start + 1}, {"user_id", userID}};
  ASSERT_TRUE(rest->setDocument(
      {"users", userID},
      {{"updated_at", start}, {"action", "update_abbr"}, {"abbrs", Json::array({abbr})}}));
  // An absence cannot be waited for, so the test pauses long enough for a snapshot to have been
  // delivered.
  spin(1500);
  EXPECT_FALSE(AbbrV3::fetchObject("a1"));
  ASSERT_TRUE(rest->setDocument(
      {"users", userID},
      {{"updated_at", start + 1}, {"action", "update_abbr"}, {"abbrs", Json::array({abbr})}}));
  ASSERT_TRUE(waitUntil([&] { return AbbrV3::fetchObject("a1").has_value(); }, 10000));

  // After sign-out nothing arrives.
  sync->handleLoginState(false);
  // Reset after sign-out so that only late deliveries would be counted.
  raised = 0;
  ASSERT_TRUE(rest->setDocument(notePath("n3"), note("n3", start + 9, "Late")));
  abbr["id"] = "a2";
  ASSERT_TRUE(rest->setDocument(
      {"users", userID},
      {{"updated_at", start + 9}, {"action", "update_abbr"}, {"abbrs", Json::array({abbr})}}));
  spin(2000);
  EXPECT_FALSE(NoteV3::fetchObject("n3"));
  EXPECT_FALSE(AbbrV3::fetchObject("a2"));
  EXPECT_EQ(raised, 0);
}

}  // namespace
}  // namespace pv::test
