/*
 * Keeps the database layout as text: databaseSchema gives each table's name with its CREATE TABLE
 * statement, and databaseIndexes gives each index's name with its CREATE INDEX statement. Both
 * lists are function-local statics, built on the first call and returned by reference afterwards,
 * so every caller gets the same objects. Child tables such as Variable and Link key their rows by
 * ownerID and position, so one owner has at most one row at each position.
 */
#include "model/store/Schema.h"

namespace pv {

const std::vector<TableSchema>& databaseSchema() {
  // Variable's ownerID references NoteV3(id) with ON DELETE CASCADE, so its rows are declared to
  // go with their note, while Link declares no such reference. Boolean flags such as isDeleted and
  // didSyncWithBackend are INTEGER columns.
  static const std::vector<TableSchema> kTables = {
      {"Workspace",
       "CREATE TABLE Workspace (id TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, "
       "createdAt INTEGER NOT NULL, isDeleted INTEGER NOT NULL, lastUpdatedAt INTEGER NOT NULL, "
       "isTemp INTEGER NOT NULL, displayName TEXT NOT NULL, currentStorage INTEGER NOT NULL, "
       "createdBy TEXT NOT NULL, planStringValue TEXT NOT NULL, updatedAt INTEGER NOT NULL, "
       "workspaceOrderIndex INTEGER NOT NULL, didSyncWithBackend INTEGER NOT NULL)"},
      {"WorkspaceMembership",
       "CREATE TABLE WorkspaceMembership (id TEXT PRIMARY KEY NOT NULL, workspaceID TEXT NOT NULL, "
       "userID TEXT NOT NULL, roleString TEXT NOT NULL, createdAt INTEGER NOT NULL, "
       "updatedAt INTEGER NOT NULL, invitedBy TEXT NOT NULL, invitedAt INTEGER NOT NULL, "
       "email TEXT NOT NULL, didSyncWithBackend INTEGER NOT NULL, "
       "workspaceOrderIndex INTEGER NOT NULL, isDeleted INTEGER NOT NULL)"},
      // foldedDecomposedText is the case-folded copy of decomposedText that
      // answers the case-insensitive prefix lookup through an index.
      {"AbbrV3",
       "CREATE TABLE AbbrV3 (id TEXT PRIMARY KEY NOT NULL, noteID TEXT NOT NULL, "
       "workspaceID TEXT NOT NULL, userID TEXT, text TEXT NOT NULL, decomposedText TEXT NOT NULL, "
       "updatedAt INTEGER NOT NULL, didSyncWithBackend INTEGER NOT NULL, "
       "foldedDecomposedText TEXT NOT NULL)"},
      {"NoteV3",
       "CREATE TABLE NoteV3 (id TEXT PRIMARY KEY NOT NULL, workspaceID TEXT NOT NULL, "
       "title TEXT NOT NULL, abbr TEXT NOT NULL, decomposedAbbr TEXT, isDeleted INTEGER NOT NULL, "
       "contentJSONString TEXT NOT NULL, updatedAt INTEGER NOT NULL, createdAt INTEGER NOT NULL, "
       "didSyncWithBackend INTEGER NOT NULL)"},
      {"Variable",
       "CREATE TABLE Variable (ownerID TEXT NOT NULL REFERENCES NoteV3(id) ON DELETE CASCADE, "
       "position INTEGER NOT NULL, id TEXT NOT NULL, title TEXT NOT NULL, "
       "typeString TEXT NOT NULL, dataJSONString TEXT NOT NULL, PRIMARY KEY (ownerID, position))"},
      // No class holds a list of links; the table keeps the schema whole.
      {"Link",
       "CREATE TABLE Link (ownerID TEXT NOT NULL, position INTEGER NOT NULL, id TEXT NOT NULL, "
       "url TEXT NOT NULL, title TEXT NOT NULL, PRIMARY KEY (ownerID, position))"},
  };
  return kTables;
}

const std::vector<TableSchema>& databaseIndexes() {
  // AbbrV3_userID_folded puts userID first and the folded text second, so a lookup for one userID
  // and a prefix of foldedDecomposedText can narrow by both columns. The other two indexes serve
  // lookups by workspaceID and by userID.
  static const std::vector<TableSchema> kIndexes = {
      {"AbbrV3_userID_folded",
       "CREATE INDEX AbbrV3_userID_folded ON AbbrV3 (userID, foldedDecomposedText)"},
      {"NoteV3_workspaceID", "CREATE INDEX NoteV3_workspaceID ON NoteV3 (workspaceID)"},
      {"WorkspaceMembership_userID",
       "CREATE INDEX WorkspaceMembership_userID ON WorkspaceMembership (userID)"},
  };
  return kIndexes;
}

}  // namespace pv
