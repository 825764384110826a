/*
 * Tests three store queries: a user's workspace memberships in workspace order, the count of a
 * user's abbreviations, and the count of notes the user reaches through memberships. The fixture's
 * member() writes each membership through WorkspaceMembership::upsertFromJSON. Only the workspace,
 * user, order index and deletion flag vary; role and updated_at stay fixed. idsOf() reduces query
 * results to ids so that whole orderings can be compared at once.
 */
#include <gtest/gtest.h>

#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/workspaces/WorkspaceMembership.h"
#include "support/StoreTest.h"

namespace pv {
namespace {

class StoreQueriesTest : public test::StoreTest {
 protected:
  // Leaves is_deleted false by default, so callers pass true only to make a membership that
  // queries must skip unless asked to include deleted ones.
  static void member(const std::string& workspace, const std::string& user, int64_t order,
                     bool deleted = false) {
    WorkspaceMembership::upsertFromJSON(Json{{"workspace_id", workspace},
                                             {"role", "viewer"},
                                             {"updated_at", 1},
                                             {"user_id", user},
                                             {"workspace_order_index", order},
                                             {"is_deleted", deleted}},
                                        true);
  }
  // The expectations below compare these ids with workspace ids, so each membership's id is
  // expected to equal the workspace it was created for.
  static std::vector<std::string> idsOf(const std::vector<WorkspaceMembership>& memberships) {
    std::vector<std::string> ids;
    for (const auto& m : memberships) ids.push_back(m.id);
    return ids;
  }
};

TEST_F(StoreQueriesTest, MembershipsOfUserInWorkspaceOrder) {
  member("W-late", "U1", 5);
  member("W-gone", "U1", 1, true);
  member("W-first", "U1", 0);
  member("W-tie", "U1", 5);
  member("W-other", "U2", 0);
  // Passing true includes the deleted W-gone in its order slot (index 1). W-late and W-tie tie at
  // 5, and W-late, the earlier insert with the lower id, is expected first.
  EXPECT_EQ(idsOf(WorkspaceMembership::membershipsOfUser("U1", true)),
            (std::vector<std::string>{"W-first", "W-gone", "W-late", "W-tie"}));
  // With false, the deleted membership drops out and the others keep their relative order. U2's
  // W-other never appears for U1.
  EXPECT_EQ(idsOf(WorkspaceMembership::membershipsOfUser("U1", false)),
            (std::vector<std::string>{"W-first", "W-late", "W-tie"}));
  EXPECT_TRUE(WorkspaceMembership::membershipsOfUser("nobody", true).empty());
}

TEST_F(StoreQueriesTest, ShortcutCountLeavesOutEmptyTextsAndOtherUsers) {
  auto abbr = [](const std::string& text, std::optional<std::string> user) {
    AbbrV3 a;
    a.text = text;
    a.userID = std::move(user);
    a.saveObject();
  };
  abbr("hi", "U1");
  abbr("bye", "U1");
  abbr("", "U1");
  abbr("hi", "U2");
  abbr("hi", std::nullopt);
  // Of the five abbreviations only "hi" and "bye" count for U1. The empty text, U2's entry and the
  // one with no user are all left out.
  EXPECT_EQ(AbbrV3::shortcutCountOfUser("U1"), 2);
  // A user with no abbreviations gives zero, not a failure.
  EXPECT_EQ(AbbrV3::shortcutCountOfUser("U3"), 0);
}

TEST_F(StoreQueriesTest, NoteCountReachesOnlyLiveNotesOfLiveMemberships) {
  auto note = [](const std::string& workspace, bool deleted = false) {
    NoteV3 n;
    n.workspaceID = workspace;
    n.isDeleted = deleted;
    n.saveObject();
  };
  note("W1");
  note("W1");
  note("W1", true);
  note("W2");
  note("W-gone");
  note("W-other");
  // Notes exist before any membership, so the count must come from memberships and not from the
  // notes alone.
  EXPECT_EQ(NoteV3::noteCountOfUser("U1"), 0) << "no memberships yet";
  member("W1", "U1", 0);
  member("W2", "U1", 1);
  member("W-gone", "U1", 2, true);
  member("W-other", "U2", 0);
  // U1 reaches W1's two live notes (the third is deleted) plus W2's one, which gives 3. W-gone's
  // note is not counted because that membership is deleted.
  EXPECT_EQ(NoteV3::noteCountOfUser("U1"), 3);
  // U2 reaches only W-other's single note.
  EXPECT_EQ(NoteV3::noteCountOfUser("U2"), 1);
  EXPECT_EQ(NoteV3::noteCountOfUser("nobody"), 0);
}

}  // namespace
}  // namespace pv
