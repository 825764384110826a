#include "model/workspaces/WorkspaceMembership.h"

#include <nlohmann/json.hpp>

#include "model/text/Uuid.h"
#include "platform/Services.h"

namespace pv {

WorkspaceMembership::WorkspaceMembership()
    : id(newUuid()),
      createdAt(services::nowSeconds()),
      updatedAt(createdAt),
      invitedAt(createdAt) {}

const std::vector<const char*>& WorkspaceMembership::columnNames() {
  static const std::vector<const char*> kNames = {"id",
                                                  "workspaceID",
                                                  "userID",
                                                  "roleString",
                                                  "createdAt",
                                                  "updatedAt",
                                                  "invitedBy",
                                                  "invitedAt",
                                                  "email",
                                                  "didSyncWithBackend",
                                                  "workspaceOrderIndex",
                                                  "isDeleted"};
  return kNames;
}

void WorkspaceMembership::bindColumns(SQLite::Statement& s) const {
  s.bind(1, id);
  s.bind(2, workspaceID);
  s.bind(3, userID);
  s.bind(4, roleString);
  s.bind(5, static_cast<int64_t>(createdAt));
  s.bind(6, static_cast<int64_t>(updatedAt));
  s.bind(7, invitedBy);
  s.bind(8, static_cast<int64_t>(invitedAt));
  s.bind(9, email);
  s.bind(10, didSyncWithBackend ? 1 : 0);
  s.bind(11, static_cast<int64_t>(workspaceOrderIndex));
  s.bind(12, isDeleted ? 1 : 0);
}

WorkspaceMembership WorkspaceMembership::fromRow(SQLite::Statement& row) {
  WorkspaceMembership m;
  m.id = row.getColumn(0).getString();
  m.workspaceID = row.getColumn(1).getString();
  m.userID = row.getColumn(2).getString();
  m.roleString = row.getColumn(3).getString();
  m.createdAt = row.getColumn(4).getInt64();
  m.updatedAt = row.getColumn(5).getInt64();
  m.invitedBy = row.getColumn(6).getString();
  m.invitedAt = row.getColumn(7).getInt64();
  m.email = row.getColumn(8).getString();
  m.didSyncWithBackend = row.getColumn(9).getInt() != 0;
  m.workspaceOrderIndex = row.getColumn(10).getInt64();
  m.isDeleted = row.getColumn(11).getInt() != 0;
  return m;
}

std::optional<WorkspaceMembership> WorkspaceMembership::upsertFromJSON(const Json& object,
                                                                       bool force) {
  auto workspaceIDValue = jsonread::string(object, "workspace_id");
  if (!workspaceIDValue) return std::nullopt;
  auto roleText = jsonread::string(object, "role");
  if (!roleText || !fromRawValue<WorkspaceRole>(*roleText)) return std::nullopt;
  auto remoteUpdatedAt = jsonread::integer(object, "updated_at");
  if (!remoteUpdatedAt) return std::nullopt;
  auto userIDValue = jsonread::string(object, "user_id");
  if (!userIDValue) return std::nullopt;

  auto local = fetchObject(*workspaceIDValue);
  if (local && local->updatedAt >= *remoteUpdatedAt && !force) return local;
  WorkspaceMembership membership = local ? *local : WorkspaceMembership();
  if (!local) membership.id = *workspaceIDValue;

  int64_t orderIndex = jsonread::integer(object, "workspace_order_index").value_or(0);
  performWrite([&] {
    membership.workspaceID = *workspaceIDValue;
    membership.userID = *userIDValue;
    membership.roleString = *roleText;
    membership.updatedAt = *remoteUpdatedAt;
    membership.didSyncWithBackend = true;
    if (auto v = jsonread::string(object, "email")) membership.email = *v;
    if (auto v = jsonread::integer(object, "created_at")) membership.createdAt = *v;
    if (auto v = jsonread::integer(object, "invited_at")) membership.invitedAt = *v;
    if (auto v = jsonread::string(object, "invited_by")) membership.invitedBy = *v;
    membership.isDeleted = jsonread::boolean(object, "is_deleted").value_or(false);
    membership.workspaceOrderIndex = orderIndex;
    membership.saveObject();
  });
  return membership;
}

Json WorkspaceMembership::toDictionary() const {
  return Json{{"id", id},
              {"workspace_id", id},
              {"user_id", userID},
              {"role", roleString},
              {"created_at", createdAt},
              {"updated_at", updatedAt},
              {"invited_by", invitedBy},
              {"invited_at", invitedAt},
              {"email", email},
              {"workspace_order_index", workspaceOrderIndex},
              {"is_deleted", isDeleted}};
}

WorkspaceMembership WorkspaceMembership::createOrUpdate(
    const std::string& idValue, const std::optional<std::string>& userIDValue,
    std::optional<WorkspaceRole> role) {
  auto found = fetchObject(idValue);
  WorkspaceMembership membership = found ? *found : WorkspaceMembership();
  if (!found) membership.id = idValue;
  performWrite([&] {
    if (userIDValue) membership.userID = *userIDValue;
    if (role) membership.roleString = std::string(rawValue(*role));
    membership.saveObject();
  });
  return membership;
}

std::vector<WorkspaceMembership> WorkspaceMembership::membershipsOfUser(
    const std::string& userIDValue, bool includeDeleted) {
  // The rowid keeps ties in the order the rows were stored.
  std::string condition = includeDeleted ? "userID = ?" : "userID = ? AND isDeleted = 0";
  return query(condition + " ORDER BY workspaceOrderIndex, rowid",
               [&](SQLite::Statement& s) { s.bind(1, userIDValue); });
}

}  // namespace pv
