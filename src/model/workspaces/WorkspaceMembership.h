#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/document/JsonReader.h"
#include "model/store/RealmFetchable.h"
#include "model/workspaces/WorkspaceRole.h"

namespace pv {

// A user's membership in a workspace, stored under the workspace's id, so
// there is at most one local membership per workspace.
class WorkspaceMembership : public RealmFetchable<WorkspaceMembership> {
 public:
  static constexpr const char* kTable = "WorkspaceMembership";

  WorkspaceMembership();

  std::string id;
  std::string workspaceID;
  std::string userID;
  std::string roleString = "viewer";
  int64_t createdAt;
  int64_t updatedAt;
  std::string invitedBy;
  int64_t invitedAt;
  std::string email;
  bool didSyncWithBackend = false;
  int64_t workspaceOrderIndex = 0;
  bool isDeleted = false;

  // Merges one server object: applied when it is strictly newer than the
  // local copy, or whatever the times when forced. None when a required key
  // is missing or the role is unknown; nothing is stored then.
  static std::optional<WorkspaceMembership> upsertFromJSON(const Json& object, bool force);

  // The body the memberships update sends for this membership.
  Json toDictionary() const;

  static WorkspaceMembership createOrUpdate(const std::string& id,
                                            const std::optional<std::string>& userID,
                                            std::optional<WorkspaceRole> role);

  // The user's memberships by workspaceOrderIndex, ties in the database's order.
  static std::vector<WorkspaceMembership> membershipsOfUser(const std::string& userID,
                                                            bool includeDeleted);

  static const std::vector<const char*>& columnNames();
  void bindColumns(SQLite::Statement& statement) const;
  static WorkspaceMembership fromRow(SQLite::Statement& row);
};

}  // namespace pv
