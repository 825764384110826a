#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/document/JsonReader.h"
#include "model/store/RealmFetchable.h"
#include "model/store/UpsertResult.h"

namespace pv {

class NoteV3;

// One user's trigger text for one note: the index that expansion searches.
class AbbrV3 : public RealmFetchable<AbbrV3> {
 public:
  static constexpr const char* kTable = "AbbrV3";

  AbbrV3();

  std::string id;
  std::string noteID;
  std::string workspaceID;
  std::optional<std::string> userID;
  std::string text;
  std::string decomposedText;
  int64_t updatedAt;
  bool didSyncWithBackend = false;

  // Merges one server object; none when a required key is missing or the
  // write was dropped (then writeDropped()).
  static UpsertResult<AbbrV3> upsertFromJSON(const Json& object);

  // The user's abbreviations with non-empty text whose decomposed text
  // begins with the decomposed search text, ignoring case.
  static std::vector<AbbrV3> abbrsOfUser(
      const std::string& userID, const std::optional<std::string>& searchText = std::nullopt,
      std::optional<bool> didSyncWithBackend = std::nullopt);
  static std::vector<AbbrV3> abbrsOfWorkspace(const std::string& workspaceID);
  // The user's abbreviations with non-empty text, counted by the database.
  static int64_t shortcutCountOfUser(const std::string& userID);
  static std::optional<AbbrV3> abbrOfUserWithText(const std::string& userID,
                                                  const std::string& text);

  // The first abbreviation of the note; when it has none, a new one for the
  // signed-in user is saved. None when no note has the id.
  static std::optional<AbbrV3> abbrOfNoteID(const std::string& noteID);

  // The signed-in user's abbreviation of the note, created when there is
  // none, tied to the note's id and workspace and saved.
  static AbbrV3 abbrForNote(const NoteV3& note);

  // Each setter saves the abbreviation.
  void setUserID(const std::string& value);
  bool setDidSyncWithBackend(bool value);
  void setText(const std::string& value);
  void setWorkspaceID(const std::string& value);

  static const std::vector<const char*>& columnNames();
  void bindColumns(SQLite::Statement& statement) const;
  static AbbrV3 fromRow(SQLite::Statement& row);

 private:
  // Rows read back carry every column, so the defaults are not made.
  struct FromRow {};
  explicit AbbrV3(FromRow) : updatedAt(0) {}

  bool applyServerFields(const std::string& noteID, const std::string& workspaceID,
                         const std::optional<std::string>& userID, const std::string& text);
};

}  // namespace pv
