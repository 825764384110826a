/*
 * Tests how WorkspaceMembership records are stored from server JSON and from local calls. The
 * tests cover the required keys and known roles, the updatedAt rule deciding when a server copy
 * replaces the local one, the defaults of a new record and the order of a user's memberships. Each
 * TEST_F runs on StoreTest, which provides a store and a settable clock. New records take that
 * clock for createdAt and invitedAt when the JSON leaves them out. Records are keyed by workspace
 * ID, so one workspace holds one membership whatever "id" the JSON carries. The second argument of
 * upsertFromJSON forces an apply regardless of timestamps.
 */
#include "model/workspaces/WorkspaceMembership.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/StoreTest.h"

namespace pv {
namespace {

// A membership as the server sends it.
void member(const std::string& workspace, const std::string& user, int64_t order,
            bool deleted = false) {
  // Forced upsert with updated_at 1 and role viewer, so rows are written regardless of what is
  // stored; only workspace, user, order and deletion vary between calls.
  WorkspaceMembership::upsertFromJSON(Json{{"workspace_id", workspace},
                                           {"role", "viewer"},
                                           {"updated_at", 1},
                                           {"user_id", user},
                                           {"workspace_order_index", order},
                                           {"is_deleted", deleted}},
                                      true);
}

std::vector<std::string> idsOf(const std::vector<WorkspaceMembership>& memberships) {
  std::vector<std::string> ids;
  for (const auto& m : memberships) ids.push_back(m.id);
  return ids;
}

class WorkspaceMembershipTest : public test::StoreTest {
 protected:
  // Holds just the four keys that upsertFromJSON requires, as the refusal test below shows; tests
  // add or remove keys from it.
  static Json server(const std::string& workspace, int64_t updatedAt,
                     const std::string& user = "U1") {
    return Json{{"workspace_id", workspace},
                {"role", "editor"},
                {"updated_at", updatedAt},
                {"user_id", user}};
  }
};

TEST_F(WorkspaceMembershipTest, NewMembershipFromTheServer) {
  // The clock value 5000 appears as createdAt and invitedAt on W2 below, whose JSON leaves both
  // out.
  clock.set(5000);
  Json object = server("W1", 100);
  object.update({{"email", "a@b.c"},
                 {"created_at", 10},
                 {"invited_at", 20},
                 {"invited_by", "U0"},
                 {"workspace_order_index", 3},
                 {"is_deleted", true},
                 {"id", "ignored"}});
  // Not forced, yet applied, because no local record exists to compare against.
  ASSERT_TRUE(WorkspaceMembership::upsertFromJSON(object, false));
  // The "id" key is ignored; the record is stored and fetched under workspace_id.
  EXPECT_FALSE(WorkspaceMembership::fetchObject("ignored"));
  auto m = WorkspaceMembership::fetchObject("W1");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->toDictionary(), (Json{{"id", "W1"},
                                     {"workspace_id", "W1"},
                                     {"user_id", "U1"},
                                     {"role", "editor"},
                                     {"created_at", 10},
                                     {"updated_at", 100},
                                     {"invited_by", "U0"},
                                     {"invited_at", 20},
                                     {"email", "a@b.c"},
                                     {"workspace_order_index", 3},
                                     {"is_deleted", true}}));
  EXPECT_EQ(m->workspaceID, "W1");
  // A record written from server JSON counts as synced.
  EXPECT_TRUE(m->didSyncWithBackend);

  // Keys left out keep the defaults of a new membership.
  ASSERT_TRUE(WorkspaceMembership::upsertFromJSON(server("W2", 100), false));
  auto bare = WorkspaceMembership::fetchObject("W2");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->email, "");
  EXPECT_EQ(bare->invitedBy, "");
  EXPECT_EQ(bare->createdAt, 5000);
  EXPECT_EQ(bare->invitedAt, 5000);
  EXPECT_FALSE(bare->isDeleted);
}

TEST_F(WorkspaceMembershipTest, AppliedOnlyWhenStrictlyNewerUnlessForced) {
  struct Case {
    int64_t remote;
    bool force;
    bool applied;
  };
  // Without force the remote updated_at must be strictly greater than the local 100: 99 and 100
  // keep the local copy and 101 applies. With force all three apply.
  const Case cases[] = {{99, false, false}, {100, false, false}, {101, false, true},
                        {99, true, true},   {100, true, true},   {101, true, true}};
  for (const auto& c : cases) {
    // Each case starts from an empty store so earlier cases cannot leave a record behind.
    test::emptyDatabase();
    ASSERT_TRUE(WorkspaceMembership::upsertFromJSON(server("W1", 100), false));
    auto local = *WorkspaceMembership::fetchObject("W1");
    // Clearing the flag lets the last check tell whether the upsert wrote, because an applied
    // server copy sets it back to true.
    local.didSyncWithBackend = false;
    local.saveObject();

    Json update = server("W1", c.remote, "U2");
    update["role"] = "owner";
    auto result = WorkspaceMembership::upsertFromJSON(update, c.force);
    ASSERT_TRUE(result);
    auto stored = *WorkspaceMembership::fetchObject("W1");
    SCOPED_TRACE(testing::Message() << c.remote << (c.force ? " forced" : ""));
    // The returned object equals the stored row in both outcomes, so a losing upsert returns the
    // local copy and not the refused JSON.
    EXPECT_EQ(stored.toDictionary(), result->toDictionary());
    EXPECT_EQ(stored.userID, c.applied ? "U2" : "U1");
    EXPECT_EQ(stored.roleString, c.applied ? "owner" : "editor");
    EXPECT_EQ(stored.updatedAt, c.applied ? c.remote : 100);
    EXPECT_EQ(stored.didSyncWithBackend, c.applied) << "the loser writes nothing";
  }
}

// On each apply the order index and deleted flag take the JSON value or their defaults of 0 and
// false. Email, invitedBy and createdAt keep their stored values when the key is absent or of the
// wrong type.
TEST_F(WorkspaceMembershipTest, AnApplyResetsIndexAndDeletedButKeepsAbsentDetails) {
  Json first = server("W1", 100);
  first.update({{"email", "a@b.c"},
                {"invited_by", "U0"},
                {"workspace_order_index", 4},
                {"is_deleted", true},
                {"created_at", 7}});
  WorkspaceMembership::upsertFromJSON(first, false);
  Json second = server("W1", 200);
  second["is_deleted"] = 1;  // not a boolean: counts as absent
  second["email"] = 5;       // not a string: keeps the stored one
  WorkspaceMembership::upsertFromJSON(second, false);
  auto m = *WorkspaceMembership::fetchObject("W1");
  EXPECT_EQ(m.email, "a@b.c");
  EXPECT_EQ(m.invitedBy, "U0");
  EXPECT_EQ(m.createdAt, 7);
  // The first object set 4; the second has no workspace_order_index, so the apply resets it to 0.
  EXPECT_EQ(m.workspaceOrderIndex, 0);
  EXPECT_FALSE(m.isDeleted);
}

TEST_F(WorkspaceMembershipTest, ObjectsWithoutTheRequiredKeysOrAKnownRoleAreRefused) {
  auto without = [](const char* key) {
    Json object = server("W1", 100);
    object.erase(key);
    return object;
  };
  auto with = [](const char* key, Json value) {
    Json object = server("W1", 100);
    object[key] = std::move(value);
    return object;
  };
  // Missing required keys, wrong types, unknown or differently cased roles and non-object JSON.
  // All are tried with force, so no refusal here comes from the timestamp rule.
  const Json refused[] = {
      without("workspace_id"),
      without("role"),
      without("updated_at"),
      without("user_id"),
      with("workspace_id", 1),
      with("role", "Owner"),
      with("role", "admin"),
      with("role", ""),
      with("role", nullptr),
      with("updated_at", "100"),
      with("user_id", Json::array()),
      Json::array({server("W1", 100)}),
      Json("W1"),
      Json(nullptr),
  };
  for (const auto& object : refused) {
    EXPECT_FALSE(WorkspaceMembership::upsertFromJSON(object, true)) << object.dump();
  }
  // No refused object leaves a row behind.
  EXPECT_EQ(WorkspaceMembership::countObjects(), 0);

  // These five role strings are accepted and kept verbatim in roleString.
  for (const char* role : {"owner", "viewer", "editor", "removed", "none"}) {
    auto m = WorkspaceMembership::upsertFromJSON(with("role", role), true);
    ASSERT_TRUE(m) << role;
    EXPECT_EQ(m->roleString, role);
  }
  // A boolean updated_at is read as a number, true giving 1, while the string "100" above is
  // refused.
  auto flagTime = WorkspaceMembership::upsertFromJSON(with("updated_at", true), true);
  ASSERT_TRUE(flagTime);
  EXPECT_EQ(flagTime->updatedAt, 1);
}

TEST_F(WorkspaceMembershipTest, OneWorkspaceKeepsOneMembershipTheLastApplied) {
  WorkspaceMembership::upsertFromJSON(server("W1", 100, "U1"), false);
  // 200 is newer than 100, so the second call replaces user U1 with U2 instead of adding a row.
  WorkspaceMembership::upsertFromJSON(server("W1", 200, "U2"), false);
  EXPECT_EQ(WorkspaceMembership::countObjects(), 1);
  EXPECT_EQ(WorkspaceMembership::fetchObject("W1")->userID, "U2");
}

TEST_F(WorkspaceMembershipTest, CreateOrUpdateSetsOnlyWhatIsGiven) {
  // With no role given a new record gets "viewer" and an empty userID. Later calls change only the
  // arguments that are not nullopt.
  auto created = WorkspaceMembership::createOrUpdate("W1", std::nullopt, std::nullopt);
  EXPECT_EQ(created.roleString, "viewer");
  EXPECT_EQ(created.userID, "");
  WorkspaceMembership::createOrUpdate("W1", "U1", std::nullopt);
  WorkspaceMembership::createOrUpdate("W1", std::nullopt, WorkspaceRole::removed);
  auto stored = *WorkspaceMembership::fetchObject("W1");
  EXPECT_EQ(stored.userID, "U1");
  EXPECT_EQ(stored.roleString, "removed");
  // createdAt is set once, on creation, and survives later updates.
  EXPECT_EQ(stored.createdAt, created.createdAt);
}

TEST(WorkspaceRole, ParsesExactlyTheFiveRawValues) {
  EXPECT_EQ(fromRawValue<WorkspaceRole>("owner"), WorkspaceRole::owner);
  EXPECT_EQ(fromRawValue<WorkspaceRole>("none"), WorkspaceRole::none);
  for (const char* text : {"Owner", "owner ", "", "admin", "NONE"}) {
    EXPECT_EQ(fromRawValue<WorkspaceRole>(text), std::nullopt) << text;
  }
  EXPECT_EQ(rawValue(WorkspaceRole::editor), "editor");
  // A role hashes the same as its raw string.
  EXPECT_EQ(std::hash<WorkspaceRole>{}(WorkspaceRole::viewer),
            std::hash<std::string_view>{}("viewer"));
}

TEST_F(WorkspaceMembershipTest, MembershipsOfUserInWorkspaceOrder) {
  member("W-late", "U1", 5);
  member("W-gone", "U1", 1, true);
  member("W-first", "U1", 0);
  member("W-tie", "U1", 5);
  member("W-other", "U2", 0);
  // Sorted by workspace_order_index ascending. With true, the deleted W-gone is included; other
  // users' memberships never are. W-late and W-tie share index 5 and appear in the order shown.
  EXPECT_EQ(idsOf(WorkspaceMembership::membershipsOfUser("U1", true)),
            (std::vector<std::string>{"W-first", "W-gone", "W-late", "W-tie"}));
  EXPECT_EQ(idsOf(WorkspaceMembership::membershipsOfUser("U1", false)),
            (std::vector<std::string>{"W-first", "W-late", "W-tie"}));
  EXPECT_TRUE(WorkspaceMembership::membershipsOfUser("nobody", true).empty());
}

}  // namespace
}  // namespace pv
