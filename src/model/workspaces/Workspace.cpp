#include "model/workspaces/Workspace.h"

#include <nlohmann/json.hpp>

#include "model/text/Uuid.h"
#include "model/workspaces/WorkspaceMembership.h"
#include "platform/Services.h"

namespace pv {

Workspace::Workspace() : id(newUuid()), createdAt(services::nowSeconds()), updatedAt(createdAt) {}

const std::vector<const char*>& Workspace::columnNames() {
  static const std::vector<const char*> kNames = {"id",
                                                  "type",
                                                  "createdAt",
                                                  "isDeleted",
                                                  "lastUpdatedAt",
                                                  "isTemp",
                                                  "displayName",
                                                  "currentStorage",
                                                  "createdBy",
                                                  "planStringValue",
                                                  "updatedAt",
                                                  "workspaceOrderIndex",
                                                  "didSyncWithBackend"};
  return kNames;
}

void Workspace::bindColumns(SQLite::Statement& s) const {
  s.bind(1, id);
  s.bind(2, type);
  s.bind(3, static_cast<int64_t>(createdAt));
  s.bind(4, isDeleted ? 1 : 0);
  s.bind(5, static_cast<int64_t>(lastUpdatedAt));
  s.bind(6, isTemp ? 1 : 0);
  s.bind(7, displayName);
  s.bind(8, static_cast<int64_t>(currentStorage));
  s.bind(9, createdBy);
  s.bind(10, planStringValue);
  s.bind(11, static_cast<int64_t>(updatedAt));
  s.bind(12, static_cast<int64_t>(workspaceOrderIndex));
  s.bind(13, didSyncWithBackend ? 1 : 0);
}

Workspace Workspace::fromRow(SQLite::Statement& row) {
  Workspace w;
  w.id = row.getColumn(0).getString();
  w.type = row.getColumn(1).getString();
  w.createdAt = row.getColumn(2).getInt64();
  w.isDeleted = row.getColumn(3).getInt() != 0;
  w.lastUpdatedAt = row.getColumn(4).getInt64();
  w.isTemp = row.getColumn(5).getInt() != 0;
  w.displayName = row.getColumn(6).getString();
  w.currentStorage = row.getColumn(7).getInt64();
  w.createdBy = row.getColumn(8).getString();
  w.planStringValue = row.getColumn(9).getString();
  w.updatedAt = row.getColumn(10).getInt64();
  w.workspaceOrderIndex = row.getColumn(11).getInt64();
  w.didSyncWithBackend = row.getColumn(12).getInt() != 0;
  return w;
}

std::optional<Workspace> Workspace::upsertFromJSON(const Json& object) {
  auto idValue = jsonread::string(object, "id");
  if (!idValue) return std::nullopt;
  auto remoteUpdatedAt = jsonread::integer(object, "updated_at");
  if (!remoteUpdatedAt) return std::nullopt;

  auto local = fetchObject(*idValue);
  if (local && *remoteUpdatedAt < local->updatedAt) {
    local->setDidSyncWithBackend(true);
    return local;
  }
  Workspace workspace = local ? *local : Workspace();
  if (!local) workspace.id = *idValue;

  auto name = jsonread::string(object, "display_name");
  if (!name) return std::nullopt;
  auto plan = jsonread::string(object, "plan");
  if (!plan) return std::nullopt;
  auto creator = jsonread::string(object, "created_by");
  if (!creator) return std::nullopt;
  auto created = jsonread::integer(object, "created_at");
  if (!created) return std::nullopt;
  auto storage = jsonread::integer(object, "current_storage");
  if (!storage) return std::nullopt;
  bool deleted = jsonread::boolean(object, "is_deleted").value_or(false);

  performWrite([&] {
    workspace.didSyncWithBackend = true;
    workspace.displayName = *name;
    workspace.planStringValue = *plan;
    workspace.isDeleted = deleted;
    workspace.createdBy = *creator;
    workspace.createdAt = *created;
    workspace.currentStorage = *storage;
    workspace.isTemp = false;
    workspace.updatedAt = *remoteUpdatedAt;
    workspace.saveObject();
  });
  return workspace;
}

std::optional<Workspace> Workspace::fromDictionary(const std::optional<Json>& dictionary) {
  if (!dictionary) return std::nullopt;
  return upsertFromJSON(*dictionary);
}

Json Workspace::toDictionary() const {
  return Json{{"id", id},
              {"type", type},
              {"created_at", createdAt},
              {"is_deleted", isDeleted},
              {"is_temp", isTemp},
              {"display_name", displayName},
              {"created_by", createdBy},
              {"plan", planStringValue},
              {"updated_at", updatedAt},
              {"workspace_order_index", workspaceOrderIndex}};
}

std::optional<WorkspaceMembership> Workspace::membership() const {
  return WorkspaceMembership::fetchObject(id);
}

void Workspace::setLastUpdatedAt(int64_t value, bool useNow) {
  lastUpdatedAt = useNow ? services::nowSeconds() : value;
  saveObject();
}

void Workspace::updateLastUpdatedAt(int64_t value, bool useNow) {
  performWrite([&] { setLastUpdatedAt(value, useNow); });
}

void Workspace::setIsDeleted(bool value) {
  performWrite([&] {
    isDeleted = value;
    saveObject();
  });
}

void Workspace::softDelete() {
  performWrite([&] {
    isDeleted = true;
    updatedAt = services::nowSeconds();
    saveObject();
  });
}

void Workspace::setDidSyncWithBackend(bool value) {
  performWrite([&] {
    didSyncWithBackend = value;
    saveObject();
  });
}

void Workspace::setDisplayName(const std::string& value) {
  performWrite([&] {
    displayName = value;
    saveObject();
  });
}

void Workspace::touchUpdatedAt() {
  performWrite([&] {
    updatedAt = services::nowSeconds();
    saveObject();
  });
}

std::vector<Workspace> Workspace::allWorkspaces() { return fetchAllObjects(); }

std::vector<Workspace> Workspace::visibleWorkspaces() {
  return query("isDeleted = 0 AND isTemp = 0 ORDER BY workspaceOrderIndex, rowid");
}

Workspace Workspace::fixedWorkspace(const std::string& name) {
  if (auto found = fetchObject(fixedWorkspaceID)) return *found;
  Workspace workspace;
  workspace.id = fixedWorkspaceID;
  performWrite([&] {
    workspace.displayName = name;
    workspace.isTemp = false;
    workspace.didSyncWithBackend = true;
    workspace.saveObject();
  });
  return workspace;
}

Workspace Workspace::getOrCreate(const std::string& idValue) {
  if (auto found = fetchObject(idValue)) {
    if (found->isTemp) {
      performWrite([&] {
        found->isTemp = false;
        found->saveObject();
      });
    }
    return *found;
  }
  Workspace workspace;
  performWrite([&] {
    workspace.id = idValue;
    workspace.isTemp = false;
    workspace.saveObject();
  });
  return workspace;
}

Workspace Workspace::createWorkspace(const std::string& name) {
  Workspace workspace;
  workspace.displayName = name;
  workspace.isTemp = false;
  workspace.didSyncWithBackend = false;
  workspace.saveObject();
  return workspace;
}

}  // namespace pv
