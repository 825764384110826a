/*
 * Tests Workspace records: merging server JSON into the store, which local fields survive a merge,
 * the setters that save, the fixed and temporary workspaces, and listing order. The merge rule
 * differs from memberships. A server copy with an equal or newer updated_at is applied, while an
 * older one only marks the local record synced. A newer object lacking a key the merge reads is
 * refused before the store changes. lastUpdatedAt, workspaceOrderIndex and type are kept from the
 * local record across applies, and a temporary mark is cleared by getOrCreate.
 */
#include "model/workspaces/Workspace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/workspaces/WorkspaceMembership.h"
#include "support/StoreTest.h"

namespace pv {
namespace {

class WorkspaceTest : public test::StoreTest {
 protected:
  // Carries all seven keys the merge needs; the refusal test removes each in turn.
  static Json server(const std::string& id, int64_t updatedAt, const std::string& name = "Team") {
    return Json{
        {"id", id},           {"updated_at", updatedAt}, {"display_name", name},   {"plan", "pro"},
        {"created_by", "U1"}, {"created_at", 10},        {"current_storage", 2048}};
  }
  static std::vector<std::string> idsOf(const std::vector<Workspace>& workspaces) {
    std::vector<std::string> ids;
    for (const auto& w : workspaces) ids.push_back(w.id);
    return ids;
  }
};

TEST_F(WorkspaceTest, NewWorkspaceFromTheServer) {
  Json object = server("W1", 100);
  // On a new record type and workspace_order_index from the server are ignored, giving "personal"
  // and 0, while is_deleted true is kept.
  object.update({{"is_deleted", true}, {"type", "team"}, {"workspace_order_index", 5}});
  ASSERT_TRUE(Workspace::upsertFromJSON(object));
  auto w = Workspace::fetchObject("W1");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->toDictionary(), (Json{{"id", "W1"},
                                     {"type", "personal"},
                                     {"created_at", 10},
                                     {"is_deleted", true},
                                     {"is_temp", false},
                                     {"display_name", "Team"},
                                     {"created_by", "U1"},
                                     {"plan", "pro"},
                                     {"updated_at", 100},
                                     {"workspace_order_index", 0}}));
  EXPECT_EQ(w->currentStorage, 2048);
  // lastUpdatedAt is local and starts at 0 for a record made from server JSON.
  EXPECT_EQ(w->lastUpdatedAt, 0);
  EXPECT_TRUE(w->didSyncWithBackend);
}

TEST_F(WorkspaceTest, OlderServerCopyOnlyMarksTheLocalOneSynced) {
  Workspace::upsertFromJSON(server("W1", 100, "Kept"));
  auto local = *Workspace::fetchObject("W1");
  local.didSyncWithBackend = false;
  local.lastUpdatedAt = 77;
  local.saveObject();

  Json older = server("W1", 99, "Lost");
  // This older copy is accepted even without display_name, because it is not merged; only the
  // synced flag changes.
  older.erase("display_name");
  auto result = Workspace::upsertFromJSON(older);
  ASSERT_TRUE(result);
  auto stored = *Workspace::fetchObject("W1");
  EXPECT_EQ(stored.displayName, "Kept");
  EXPECT_EQ(stored.updatedAt, 100);
  // The local lastUpdatedAt of 77 and name "Kept" survive an older server copy.
  EXPECT_EQ(stored.lastUpdatedAt, 77);
  EXPECT_TRUE(stored.didSyncWithBackend);
  EXPECT_EQ(result->toDictionary(), stored.toDictionary());
}

TEST_F(WorkspaceTest, EqualOrNewerServerCopyIsAppliedAndKeepsLocalFields) {
  Workspace::upsertFromJSON(server("W1", 100, "First"));
  auto local = *Workspace::fetchObject("W1");
  local.lastUpdatedAt = 77;
  local.workspaceOrderIndex = 3;
  local.type = "team";
  local.saveObject();

  // Two copies at the stored time 100 both apply, so an equal updated_at counts as new enough,
  // unlike the strictly newer rule for memberships.
  for (auto [time, name] : {std::pair{100, "Tie"}, {100, "Again"}, {101, "Newer"}}) {
    ASSERT_TRUE(Workspace::upsertFromJSON(server("W1", time, name)));
    EXPECT_EQ(Workspace::fetchObject("W1")->displayName, name);
  }
  auto stored = *Workspace::fetchObject("W1");
  EXPECT_EQ(stored.updatedAt, 101);
  EXPECT_EQ(stored.lastUpdatedAt, 77);
  EXPECT_EQ(stored.workspaceOrderIndex, 3);
  EXPECT_EQ(stored.type, "team");
}

TEST_F(WorkspaceTest, ServerCopiesMissingWhatTheMergeNeedsAreRefused) {
  Workspace::upsertFromJSON(server("W1", 100, "Kept"));
  auto before = Workspace::fetchObject("W1")->toDictionary();
  // Builds a copy at 200, newer than the stored 100, with one key erased (when value is discarded)
  // or replaced.
  auto with = [](const std::string& id, const char* key, Json value) {
    Json object = server(id, 200, "Changed");
    if (value.is_discarded()) {
      object.erase(key);
    } else {
      object[key] = std::move(value);
    }
    return object;
  };
  // A discarded Json serves as the marker that tells with to erase the key.
  const Json missing(Json::value_t::discarded);
  for (const char* key : {"id", "updated_at", "display_name", "plan", "created_by", "created_at",
                          "current_storage"}) {
    for (const std::string id : {"W1", "W2"}) {
      EXPECT_FALSE(Workspace::upsertFromJSON(with(id, key, missing))) << key << " " << id;
      // An object in place of any required key is refused as well, for both the stored W1 and the
      // new W2.
      EXPECT_FALSE(Workspace::upsertFromJSON(with(id, key, Json::object()))) << key << " as object";
    }
  }
  EXPECT_FALSE(Workspace::upsertFromJSON(with("W2", "id", 2)));
  EXPECT_FALSE(Workspace::upsertFromJSON(Json::array({server("W2", 1)})));
  // No refused object inserted W2 or changed W1.
  EXPECT_EQ(Workspace::countObjects(), 1);
  EXPECT_EQ(Workspace::fetchObject("W1")->toDictionary(), before);
}

// true is read as 1, an is_deleted of 1 is not a boolean and gives false, and 12.9 is truncated to
// 12.
TEST_F(WorkspaceTest, LooseTypesReadByTheReaderRules) {
  Json object = server("W1", 0);
  object["updated_at"] = true;
  object["is_deleted"] = 1;
  object["current_storage"] = 12.9;
  auto w = Workspace::upsertFromJSON(object);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->updatedAt, 1);
  EXPECT_FALSE(w->isDeleted);
  EXPECT_EQ(w->currentStorage, 12);
  // fromDictionary returns nothing for nullopt and a workspace for a complete dictionary.
  EXPECT_FALSE(Workspace::fromDictionary(std::nullopt));
  EXPECT_TRUE(Workspace::fromDictionary(server("W2", 1)));
}

TEST_F(WorkspaceTest, LastUpdatedAtTakesNowOrTheValue) {
  // The fractional clock value is stored truncated, 1234.9 becoming 1234.
  clock.set(1234.9);
  Workspace w = Workspace::getOrCreate("W1");
  // With true the given 50 is ignored and the clock is used. setLastUpdatedAt with false stores
  // 50, and is called inside performWrite, unlike updateLastUpdatedAt, which saves by itself.
  w.updateLastUpdatedAt(50, true);
  EXPECT_EQ(Workspace::fetchObject("W1")->lastUpdatedAt, 1234);
  Workspace::performWrite([&] { w.setLastUpdatedAt(50, false); });
  EXPECT_EQ(Workspace::fetchObject("W1")->lastUpdatedAt, 50);
}

TEST_F(WorkspaceTest, SettersSaveWhatTheyName) {
  clock.set(3000);
  // A workspace created locally is not temporary and is unsynced until the server confirms it.
  Workspace w = Workspace::createWorkspace("Mine");
  EXPECT_FALSE(w.isTemp);
  EXPECT_FALSE(w.didSyncWithBackend);
  clock.set(4000);
  w.setDisplayName("Renamed");
  // touchUpdatedAt stamps the clock, so updatedAt becomes 4000.
  w.touchUpdatedAt();
  EXPECT_EQ(Workspace::fetchObject(w.id)->updatedAt, 4000);
  clock.set(5000);
  // softDelete sets isDeleted and stamps updatedAt with 5000, and the earlier rename stays saved.
  w.softDelete();
  auto stored = *Workspace::fetchObject(w.id);
  EXPECT_EQ(stored.displayName, "Renamed");
  EXPECT_TRUE(stored.isDeleted);
  EXPECT_EQ(stored.updatedAt, 5000);
  w.setIsDeleted(false);
  EXPECT_FALSE(Workspace::fetchObject(w.id)->isDeleted);
}

TEST_F(WorkspaceTest, FixedWorkspaceIsCreatedOnceWithTheFirstName) {
  // Only the length of the fixed ID is checked here.
  EXPECT_EQ(std::string(Workspace::fixedWorkspaceID).size(), 73u);
  Workspace first = Workspace::fixedWorkspace("One");
  Workspace second = Workspace::fixedWorkspace("Two");
  EXPECT_EQ(second.id, Workspace::fixedWorkspaceID);
  // The second call finds the stored workspace and ignores "Two".
  EXPECT_EQ(second.displayName, "One");
  EXPECT_FALSE(second.isTemp);
  EXPECT_TRUE(second.didSyncWithBackend);
  EXPECT_EQ(Workspace::countObjects(), 1);
}

TEST_F(WorkspaceTest, GetOrCreateClearsTheTemporaryMark) {
  // A default-constructed Workspace saved as is carries the temporary mark.
  Workspace temp;
  temp.id = "W1";
  temp.displayName = "Draft";
  temp.saveObject();
  ASSERT_TRUE(Workspace::fetchObject("W1")->isTemp);
  Workspace found = Workspace::getOrCreate("W1");
  EXPECT_EQ(found.displayName, "Draft");
  EXPECT_FALSE(Workspace::fetchObject("W1")->isTemp);
  Workspace created = Workspace::getOrCreate("W2");
  EXPECT_EQ(created.id, "W2");
  EXPECT_FALSE(Workspace::fetchObject("W2")->isTemp);
}

// visibleWorkspaces drops deleted and temporary records and sorts by workspaceOrderIndex; "late"
// and "tie" share index 2 and appear in the order shown. allWorkspaces keeps all five.
TEST_F(WorkspaceTest, VisibleWorkspacesLeaveOutDeletedAndTemporaryOnesInOrder) {
  auto make = [](const std::string& id, int64_t order, bool deleted, bool temp) {
    Workspace w;
    w.id = id;
    w.workspaceOrderIndex = order;
    w.isDeleted = deleted;
    w.isTemp = temp;
    w.saveObject();
  };
  make("late", 2, false, false);
  make("deleted", 0, true, false);
  make("temp", 0, false, true);
  make("early", 1, false, false);
  make("tie", 2, false, false);
  EXPECT_EQ(idsOf(Workspace::visibleWorkspaces()),
            (std::vector<std::string>{"early", "late", "tie"}));
  EXPECT_EQ(Workspace::allWorkspaces().size(), 5u);
}

TEST_F(WorkspaceTest, MembershipIsTheOneStoredUnderTheWorkspaceID) {
  Workspace w = Workspace::getOrCreate("W1");
  // membership() looks up the membership stored under this workspace ID on each call, so one
  // created afterwards is found through the same w.
  EXPECT_FALSE(w.membership());
  WorkspaceMembership::createOrUpdate("W1", "U1", WorkspaceRole::owner);
  ASSERT_TRUE(w.membership());
  EXPECT_EQ(w.membership()->userID, "U1");
}

}  // namespace
}  // namespace pv
