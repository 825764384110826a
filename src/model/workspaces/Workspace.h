#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/document/JsonReader.h"
#include "model/store/RealmFetchable.h"

namespace pv {

class WorkspaceMembership;

// The local copy of one backend workspace, the container of notes.
class Workspace : public RealmFetchable<Workspace> {
 public:
  static constexpr const char* kTable = "Workspace";
  static constexpr const char* fixedWorkspaceID =
      "E2C56DB5-DFFB-48D2-B060-D0F5A71096E0-E2C56DB5-DFFB-48D2-B060-D0F5A71096E0";

  Workspace();

  std::string id;
  std::string type = "personal";
  int64_t createdAt;
  bool isDeleted = false;
  // Start of the last notes fetch of this workspace; 0 = never fetched.
  int64_t lastUpdatedAt = 0;
  bool isTemp = true;
  std::string displayName;
  int64_t currentStorage = 0;
  std::string createdBy;
  std::string planStringValue = "free";
  int64_t updatedAt;
  int64_t workspaceOrderIndex = 0;
  bool didSyncWithBackend = false;

  // Merges one server object: applied unless it is older than the local
  // copy. None when a key that the merge needs is missing; nothing is
  // stored then.
  static std::optional<Workspace> upsertFromJSON(const Json& object);
  // None for none, else the upsert of the dictionary.
  static std::optional<Workspace> fromDictionary(const std::optional<Json>& dictionary);

  Json toDictionary() const;
  // The membership stored under this workspace's id.
  std::optional<WorkspaceMembership> membership() const;

  // Sets lastUpdatedAt to now in whole seconds when useNow, else to the
  // value, and saves; the caller provides the open write transaction.
  void setLastUpdatedAt(int64_t value, bool useNow);
  // The same inside a write of its own.
  void updateLastUpdatedAt(int64_t value, bool useNow);

  // Each runs a write that sets the named properties and saves.
  void setIsDeleted(bool value);
  void softDelete();
  void setDidSyncWithBackend(bool value);
  void setDisplayName(const std::string& value);
  void touchUpdatedAt();

  static std::vector<Workspace> allWorkspaces();
  // Neither deleted nor temporary, by workspaceOrderIndex.
  static std::vector<Workspace> visibleWorkspaces();
  // The workspace with the fixed id, created with the display name when absent.
  static Workspace fixedWorkspace(const std::string& displayName);
  static Workspace getOrCreate(const std::string& id);
  static Workspace createWorkspace(const std::string& displayName);

  static const std::vector<const char*>& columnNames();
  void bindColumns(SQLite::Statement& statement) const;
  static Workspace fromRow(SQLite::Statement& row);
};

}  // namespace pv
