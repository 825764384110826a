// The queries that the popover's counts and the sync make across classes.
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"

namespace pv {

int64_t AbbrV3::shortcutCountOfUser(const std::string& userIDValue) {
  return count("userID = ? AND text != ''", [&](SQLite::Statement& s) { s.bind(1, userIDValue); });
}

int64_t NoteV3::noteCountOfUser(const std::string& userID) {
  // The workspaces of the user's memberships that are not deleted, in one query.
  return count(
      "isDeleted = 0 AND workspaceID IN (SELECT workspaceID FROM WorkspaceMembership "
      "WHERE userID = ? AND isDeleted = 0)",
      [&](SQLite::Statement& s) { s.bind(1, userID); });
}

}  // namespace pv
