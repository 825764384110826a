#include "model/notes/AbbrV3.h"
#include "model/signin/AuthManager.h"
#include "model/notes/NoteV3.h"

namespace pv {

std::optional<AbbrV3> AbbrV3::abbrOfNoteID(const std::string& noteIDValue) {
  auto note = NoteV3::fetchObject(noteIDValue);
  if (!note) return std::nullopt;
  auto found = query("noteID = ? LIMIT 1", [&](SQLite::Statement& s) { s.bind(1, noteIDValue); });
  if (!found.empty()) return found.front();
  AbbrV3 abbr;
  performWrite([&] {
    abbr.noteID = noteIDValue;
    abbr.workspaceID = note->workspaceID;
    abbr.userID = AuthManager::shared().value(AuthManager::kUID);
    abbr.saveObject();
  });
  return abbr;
}

// Looked up by note and signed-in user, so that repeated calls reuse one
// abbreviation and never take over another user's abbreviation of the note.
AbbrV3 AbbrV3::abbrForNote(const NoteV3& note) {
  auto user = AuthManager::shared().value(AuthManager::kUID);
  auto found =
      query(user ? "noteID = ? AND userID = ? LIMIT 1" : "noteID = ? AND userID IS NULL LIMIT 1",
            [&](SQLite::Statement& s) {
              s.bind(1, note.id);
              if (user) s.bind(2, *user);
            });
  AbbrV3 abbr = found.empty() ? AbbrV3() : found.front();
  performWrite([&] {
    abbr.noteID = note.id;
    abbr.workspaceID = note.workspaceID;
    abbr.userID = user;
    abbr.saveObject();
  });
  return abbr;
}

}  // namespace pv
