#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/document/JsonReader.h"
#include "model/store/RealmFetchable.h"
#include "model/store/UpsertResult.h"
#include "model/variables/Variable.h"

namespace pv {

// One snippet of rich text in a workspace: its content document as JSON
// text and, beside it, the variables of that document.
class NoteV3 : public RealmFetchable<NoteV3> {
 public:
  static constexpr const char* kTable = "NoteV3";

  NoteV3();

  std::string id;
  std::string workspaceID;
  std::string title;
  const std::string& abbr() const { return abbr_; }
  std::optional<std::string> decomposedAbbr;
  std::vector<Variable> variables;  // the chips of the content, in document order
  bool isDeleted = false;
  std::string contentJSONString;
  int64_t updatedAt = 0;  // the backend's "updated_at" of the stored version
  int64_t createdAt;
  bool didSyncWithBackend = false;

  // {"type":"doc","content":[{"type":"paragraph","attrs":{...}}]}, compact;
  // built once.
  static const std::string& defaultContentJSON();

  // `contentJSONString` parsed; the empty object unless it is a JSON object.
  Json contentDictionary() const;

  // Merges one server object; none when a required key is missing or the
  // write was dropped (then writeDropped()).
  static UpsertResult<NoteV3> upsertFromJSON(const Json& object);

  // Deletes the local notes of the workspaces that are not marked deleted,
  // with their variables; one write per note unless a write is open.
  static void deleteNotesOfWorkspaces(const std::vector<std::string>& workspaceIDs);

  static std::vector<NoteV3> notDeletedNotes();
  // The notes the user reaches through memberships that are not deleted,
  // leaving out deleted notes; counted by the database.
  static int64_t noteCountOfUser(const std::string& userID);

  // Each setter saves the note.
  bool setDidSyncWithBackend(bool value);
  // Sets `abbr` (none: "") and its decomposed form, unless it is unchanged.
  void setAbbr(const std::optional<std::string>& value);

  static const std::vector<const char*>& columnNames();
  void bindColumns(SQLite::Statement& statement) const;
  static NoteV3 fromRow(SQLite::Statement& row);
  void saveChildren(SQLite::Database& db) const;

 private:
  // Rows read back carry every column, so the defaults are not made.
  struct FromRow {};
  explicit NoteV3(FromRow) : createdAt(0) {}

  bool applyServerFields(bool isDeletedValue, int64_t createdAtValue, int64_t updatedAtValue,
                         const std::string& workspaceIDValue, const std::string& titleValue,
                         const Json& content);

  std::string abbr_;
};

}  // namespace pv
