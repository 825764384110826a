/*
 * Stores abbreviations as SQLite rows and keeps them in step with server JSON. bindColumns and
 * fromRow map fields in columnNames order; the case-folded column is written on each save but
 * never read back. Every change runs inside performWrite and ends in saveObject. setText and
 * applyServerFields refresh updatedAt, and setDidSyncWithBackend does so only when marking a row
 * synced. upsertFromJSON keeps a newer local row over an older server copy and marks that row
 * unsynced instead of overwriting it.
 */
#include "model/notes/AbbrV3.h"

#include <nlohmann/json.hpp>

#include "model/notes/NoteV3.h"
#include "model/signin/AuthManager.h"
#include "model/text/CaseFold.h"
#include "model/text/Hangul.h"
#include "model/text/Uuid.h"
#include "platform/Services.h"

namespace pv {
namespace {

// The least text that is greater than every text beginning with `prefix`,
// or none when there is no such bound.
std::optional<std::string> prefixUpperBound(std::string prefix) {
  while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
  // For example, "ab\xFF" loses its 0xFF byte and becomes "ac". A prefix made only of 0xFF bytes
  // has no bound, so the search then uses only its lower bound.
  if (prefix.empty()) return std::nullopt;
  // Under byte-wise ordering, every text starting with "ab" sorts below "ac".
  prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
  return prefix;
}

}  // namespace

// Each new abbreviation gets fresh ids for itself, its note and its workspace, and the current
// time.
AbbrV3::AbbrV3()
    : id(newUuid()), noteID(newUuid()), workspaceID(newUuid()), updatedAt(services::nowSeconds()) {}

const std::vector<const char*>& AbbrV3::columnNames() {
  static const std::vector<const char*> kNames = {"id",
                                                  "noteID",
                                                  "workspaceID",
                                                  "userID",
                                                  "text",
                                                  "decomposedText",
                                                  "updatedAt",
                                                  "didSyncWithBackend",
                                                  "foldedDecomposedText"};
  return kNames;
}

void AbbrV3::bindColumns(SQLite::Statement& s) const {
  // Parameters are 1-based and follow the order of columnNames.
  s.bind(1, id);
  s.bind(2, noteID);
  s.bind(3, workspaceID);
  if (userID) {
    s.bind(4, *userID);
  } else {
    // Binding with no value stores NULL, which is what a signed-out row holds.
    s.bind(4);
  }
  s.bind(5, text);
  s.bind(6, decomposedText);
  s.bind(7, static_cast<int64_t>(updatedAt));
  s.bind(8, didSyncWithBackend ? 1 : 0);
  // Derived again on every save, so the searched column always follows decomposedText.
  s.bind(9, foldCase(decomposedText));
}

AbbrV3 AbbrV3::fromRow(SQLite::Statement& row) {
  // Columns are read 0-based in the same order; the ninth, folded column is not read.
  AbbrV3 abbr{FromRow{}};
  abbr.id = row.getColumn(0).getString();
  abbr.noteID = row.getColumn(1).getString();
  abbr.workspaceID = row.getColumn(2).getString();
  if (!row.getColumn(3).isNull()) abbr.userID = row.getColumn(3).getString();
  abbr.text = row.getColumn(4).getString();
  abbr.decomposedText = row.getColumn(5).getString();
  abbr.updatedAt = row.getColumn(6).getInt64();
  abbr.didSyncWithBackend = row.getColumn(7).getInt() != 0;
  return abbr;
}

UpsertResult<AbbrV3> AbbrV3::upsertFromJSON(const Json& object) {
  auto id = jsonread::string(object, "id");
  // Any required field that is missing or has the wrong type rejects the object; only user_id may
  // be absent.
  if (!id) return std::nullopt;
  auto noteID = jsonread::string(object, "note_id");
  if (!noteID) return std::nullopt;
  auto workspaceID = jsonread::string(object, "workspace_id");
  if (!workspaceID) return std::nullopt;
  auto text = jsonread::string(object, "text");
  if (!text) return std::nullopt;
  // Accepts a float, truncated, or a boolean as well as an integer.
  auto updatedAt = jsonread::integer(object, "updated_at");
  if (!updatedAt) return std::nullopt;
  auto userID = jsonread::string(object, "user_id");

  auto local = fetchObject(*id);
  // For example, with the server at 100 and the local row at 120, the local row stays and is
  // marked unsynced. With equal times, the server copy is applied.
  if (local && *updatedAt < local->updatedAt) {
    if (!local->setDidSyncWithBackend(false)) return UpsertResult<AbbrV3>::dropped();
    return local;
  }
  // A new abbreviation takes the server id instead of its fresh one.
  AbbrV3 abbr = local ? *local : AbbrV3();
  if (!local) abbr.id = *id;
  if (!abbr.applyServerFields(*noteID, *workspaceID, userID, *text)) {
    return UpsertResult<AbbrV3>::dropped();
  }
  // The saved updatedAt is the time the copy was applied, not the server's updated_at.
  return abbr;
}

bool AbbrV3::applyServerFields(const std::string& noteIDValue, const std::string& workspaceIDValue,
                               const std::optional<std::string>& userIDValue,
                               const std::string& textValue) {
  return performWrite([&] {
    noteID = noteIDValue;
    workspaceID = workspaceIDValue;
    // Without user_id, the signed-in user is used, and that may itself be none.
    userID = userIDValue ? userIDValue : AuthManager::shared().value(AuthManager::kUID);
    text = textValue;
    decomposedText = decomposeHangul(textValue);
    updatedAt = services::nowSeconds();
    saveObject();
  });
}

std::vector<AbbrV3> AbbrV3::abbrsOfUser(const std::string& userIDValue,
                                        const std::optional<std::string>& searchText,
                                        std::optional<bool> didSync) {
  // Rows with empty text are never listed.
  std::string sql = selectSql() + " WHERE userID = ? AND text != ''";
  std::optional<std::string> lower, upper;
  if (searchText && !searchText->empty()) {
    // The search text is normalised the same way as the stored folded column, so "ab" matches rows
    // from "ab" up to but not including "ac".
    lower = foldCase(decomposeHangul(*searchText));
    upper = prefixUpperBound(*lower);
    sql += " AND foldedDecomposedText >= ?";
    if (upper) sql += " AND foldedDecomposedText < ?";
  }
  if (didSync) sql += " AND didSyncWithBackend = ?";

  std::vector<AbbrV3> result;
  try {
    auto& query = sharedRealm().cached(sql);
    // Parameters are bound in the same order the clauses were appended.
    int index = 1;
    query.bind(index++, userIDValue);
    if (lower) query.bind(index++, *lower);
    if (upper) query.bind(index++, *upper);
    if (didSync) query.bind(index++, *didSync ? 1 : 0);
    while (query.executeStep()) result.push_back(fromRow(query));
    // Reset so the cached statement can run again. Any exception is swallowed, and the rows read
    // so far are returned.
    query.reset();
  } catch (const std::exception&) {
  }
  return result;
}

std::vector<AbbrV3> AbbrV3::abbrsOfWorkspace(const std::string& workspaceIDValue) {
  return query("workspaceID = ?", [&](SQLite::Statement& s) { s.bind(1, workspaceIDValue); });
}

int64_t AbbrV3::shortcutCountOfUser(const std::string& userIDValue) {
  return count("userID = ? AND text != ''", [&](SQLite::Statement& s) { s.bind(1, userIDValue); });
}

std::optional<AbbrV3> AbbrV3::abbrOfUserWithText(const std::string& userIDValue,
                                                 const std::string& textValue) {
  auto found = query("userID = ? AND text = ? LIMIT 1", [&](SQLite::Statement& s) {
    s.bind(1, userIDValue);
    s.bind(2, textValue);
  });
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::optional<AbbrV3> AbbrV3::abbrOfNoteID(const std::string& noteIDValue) {
  // Without an existing note, this gives none and creates nothing.
  auto note = NoteV3::fetchObject(noteIDValue);
  if (!note) return std::nullopt;
  auto found = query("noteID = ? LIMIT 1", [&](SQLite::Statement& s) { s.bind(1, noteIDValue); });
  if (!found.empty()) return found.front();
  // When no abbreviation exists, a new one is saved with empty text and the signed-in user.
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
  // A null user needs IS NULL, because "userID = ?" never matches NULL in SQL.
  auto found =
      query(user ? "noteID = ? AND userID = ? LIMIT 1" : "noteID = ? AND userID IS NULL LIMIT 1",
            [&](SQLite::Statement& s) {
              s.bind(1, note.id);
              if (user) s.bind(2, *user);
            });
  // A found or new row alike gets the note's workspace and the current user, and is saved.
  AbbrV3 abbr = found.empty() ? AbbrV3() : found.front();
  performWrite([&] {
    abbr.noteID = note.id;
    abbr.workspaceID = note.workspaceID;
    abbr.userID = user;
    abbr.saveObject();
  });
  return abbr;
}

void AbbrV3::setUserID(const std::string& value) {
  performWrite([&] {
    userID = value;
    saveObject();
  });
}

bool AbbrV3::setDidSyncWithBackend(bool value) {
  return performWrite([&] {
    didSyncWithBackend = value;
    // Marking a row unsynced keeps its updatedAt, which upsertFromJSON later compares with the
    // server's.
    if (value) updatedAt = services::nowSeconds();
    saveObject();
  });
}

void AbbrV3::setText(const std::string& value) {
  performWrite([&] {
    text = value;
    decomposedText = decomposeHangul(value);
    // A change of text counts as a local edit and refreshes the time compared in upsertFromJSON.
    updatedAt = services::nowSeconds();
    saveObject();
  });
}

void AbbrV3::setWorkspaceID(const std::string& value) {
  performWrite([&] {
    // Moving to another workspace leaves updatedAt unchanged.
    workspaceID = value;
    saveObject();
  });
}

}  // namespace pv
