/*
 * Maps notes to and from NoteV3 rows and their variables to Variable rows, and merges note objects
 * from the server. fromRow reads a note's columns and then its variables ordered by position.
 * saveObject from RealmFetchable binds the columns through bindColumns and then calls
 * saveChildren, which replaces the stored variables. upsertFromJSON checks the required keys,
 * keeps a local version whose updatedAt is later, and otherwise applies the server fields and
 * saves in one write. Every write goes through performWrite, so a call made inside an open write
 * joins it and is committed by the caller.
 */
#include "model/notes/NoteV3.h"

#include <nlohmann/json.hpp>

#include "model/document/JsonString.h"
#include "model/text/Hangul.h"
#include "model/text/Uuid.h"
#include "model/variables/VariableExtraction.h"
#include "platform/Services.h"

namespace pv {

// workspaceID and title also start as fresh UUIDs; upsertFromJSON gives a new note the server id
// and then overwrites these fields in applyServerFields.
NoteV3::NoteV3()
    : id(newUuid()),
      workspaceID(newUuid()),
      title(newUuid()),
      contentJSONString(defaultContentJSON()),
      createdAt(services::nowSeconds()) {}

const std::string& NoteV3::defaultContentJSON() {
  // The static lambda runs once, on the first call; later calls return that same string.
  static const std::string kText = [] {
    Json attrs = Json::object();
    attrs["textAlign"] = "left";
    attrs["indent"] = "0";
    Json paragraph = Json::object();
    paragraph["type"] = "paragraph";
    paragraph["attrs"] = std::move(attrs);
    Json document = Json::object();
    document["type"] = "doc";
    document["content"] = Json::array();
    document["content"].push_back(std::move(paragraph));
    // jsonString gives none when serialization fails, and "{}" is stored in that case.
    return jsonString(document).value_or("{}");
  }();
  return kText;
}

Json NoteV3::contentDictionary() const { return jsonread::parseObject(contentJSONString); }

const std::vector<const char*>& NoteV3::columnNames() {
  static const std::vector<const char*> kNames = {
      "id",        "workspaceID",       "title",     "abbr",      "decomposedAbbr",
      "isDeleted", "contentJSONString", "updatedAt", "createdAt", "didSyncWithBackend"};
  return kNames;
}

// The bind positions must follow columnNames, because the upsert SQL lists its placeholders in
// that order; a new column goes at the same position in both.
void NoteV3::bindColumns(SQLite::Statement& s) const {
  s.bind(1, id);
  s.bind(2, workspaceID);
  s.bind(3, title);
  s.bind(4, abbr_);
  // A missing decomposed form is bound as SQL NULL, which fromRow reads back as none.
  if (decomposedAbbr) {
    s.bind(5, *decomposedAbbr);
  } else {
    s.bind(5);
  }
  // Booleans are stored as 0 or 1, and fromRow reads any non-zero value as true.
  s.bind(6, isDeleted ? 1 : 0);
  s.bind(7, contentJSONString);
  s.bind(8, static_cast<int64_t>(updatedAt));
  s.bind(9, static_cast<int64_t>(createdAt));
  s.bind(10, didSyncWithBackend ? 1 : 0);
}

NoteV3 NoteV3::fromRow(SQLite::Statement& row) {
  // This constructor skips the UUIDs and default content, since every field is assigned below.
  NoteV3 note{FromRow{}};
  note.id = row.getColumn(0).getString();
  note.workspaceID = row.getColumn(1).getString();
  note.title = row.getColumn(2).getString();
  note.abbr_ = row.getColumn(3).getString();
  if (!row.getColumn(4).isNull()) note.decomposedAbbr = row.getColumn(4).getString();
  note.isDeleted = row.getColumn(5).getInt() != 0;
  note.contentJSONString = row.getColumn(6).getString();
  note.updatedAt = row.getColumn(7).getInt64();
  note.createdAt = row.getColumn(8).getInt64();
  note.didSyncWithBackend = row.getColumn(9).getInt() != 0;

  // This cached statement is separate from the caller's stepping statement, so it can be stepped
  // here while that one is positioned on this row.
  auto& children = sharedRealm().cached(
      "SELECT id, title, typeString, dataJSONString FROM Variable WHERE ownerID = ? "
      "ORDER BY position");
  children.bind(1, note.id);
  while (children.executeStep()) {
    Variable variable;
    variable.id = children.getColumn(0).getString();
    variable.title = children.getColumn(1).getString();
    variable.typeString = children.getColumn(2).getString();
    variable.dataJSONString = children.getColumn(3).getString();
    note.variables.push_back(std::move(variable));
  }
  // Resetting closes the finished step so that the next fromRow can rebind the statement.
  children.reset();
  return note;
}

// The stored list is replaced as a whole, in list order.
void NoteV3::saveChildren(SQLite::Database&) const {
  // Deleting first and then inserting with position i lets fromRow's ORDER BY position restore the
  // list; variables [a, b] are stored at positions 0 and 1.
  auto& db = sharedRealm();
  auto& remove = db.cached("DELETE FROM Variable WHERE ownerID = ?");
  remove.bind(1, id);
  remove.exec();
  auto& insert = db.cached(
      "INSERT INTO Variable (ownerID, position, id, title, typeString, dataJSONString) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  for (size_t i = 0; i < variables.size(); ++i) {
    const Variable& variable = variables[i];
    // Each row needs a reset before it is rebound, because exec left the previous row's step
    // finished.
    insert.reset();
    insert.bind(1, id);
    insert.bind(2, static_cast<int64_t>(i));
    insert.bind(3, variable.id);
    insert.bind(4, variable.title);
    insert.bind(5, variable.typeString);
    insert.bind(6, variable.dataJSONString);
    insert.exec();
  }
}

// When any of the five required keys is missing, this returns none before anything is written. A
// missing "content" becomes the empty object, and a missing "is_deleted" becomes false.
UpsertResult<NoteV3> NoteV3::upsertFromJSON(const Json& object) {
  auto id = jsonread::string(object, "id");
  if (!id) return std::nullopt;
  auto title = jsonread::string(object, "title");
  if (!title) return std::nullopt;
  auto workspaceID = jsonread::string(object, "workspace_id");
  if (!workspaceID) return std::nullopt;
  auto createdAt = jsonread::integer(object, "created_at");
  if (!createdAt) return std::nullopt;
  auto updatedAt = jsonread::integer(object, "updated_at");
  if (!updatedAt) return std::nullopt;
  static const Json kEmptyObject = Json::object();
  const Json* content = jsonread::object(object, "content");
  bool deleted = jsonread::boolean(object, "is_deleted").value_or(false);

  auto local = fetchObject(*id);
  // Only an older server version is refused. For example, local 200 against server 150 keeps the
  // local note and marks it unsynced without changing its updatedAt, while equal values (200
  // against 200) fall through and the server wins.
  if (local && *updatedAt < local->updatedAt) {
    if (!local->setDidSyncWithBackend(false)) return UpsertResult<NoteV3>::dropped();
    return local;
  }
  // The local note is moved in, so its abbr and decomposedAbbr survive the merge.
  NoteV3 note = local ? std::move(*local) : NoteV3();
  if (!local) note.id = *id;
  // Passed by reference throughout: copying a hostile document would recurse.
  if (!note.applyServerFields(deleted, *createdAt, *updatedAt, *workspaceID, *title,
                              content ? *content : kEmptyObject)) {
    return UpsertResult<NoteV3>::dropped();
  }
  return note;
}

bool NoteV3::applyServerFields(bool isDeletedValue, int64_t createdAtValue, int64_t updatedAtValue,
                               const std::string& workspaceIDValue, const std::string& titleValue,
                               const Json& content) {
  return performWrite([&] {
    // updatedAt is taken from the server here, not from the clock as setDidSyncWithBackend(true)
    // does.
    didSyncWithBackend = true;
    isDeleted = isDeletedValue;
    createdAt = createdAtValue;
    updatedAt = updatedAtValue;
    workspaceID = workspaceIDValue;
    title = titleValue;
    // The stored text is the written content itself, so its variables come
    // from the parsed object without reading the text back.
    if (auto text = jsonString(content)) {
      contentJSONString = std::move(*text);
      variables = variablesFromContent(content);
    } else {
      // When the content cannot be serialized, the default document and its variables, parsed from
      // that text, are stored instead.
      contentJSONString = defaultContentJSON();
      variables = variablesFromContentJSON(contentJSONString);
    }
    saveObject();
  });
}

void NoteV3::deleteNotesOfWorkspaces(const std::vector<std::string>& workspaceIDs) {
  if (workspaceIDs.empty()) return;
  std::vector<std::string> ids;
  try {
    // The ids travel as one JSON array, so any number of them binds safely.
    SQLite::Statement query(sharedRealm().sql(),
                            "SELECT id FROM NoteV3 WHERE workspaceID IN "
                            "(SELECT value FROM json_each(?)) AND isDeleted = 0");
    // With error_handler_t::replace, an id that is not valid UTF-8 is dumped with replacement
    // characters instead of throwing.
    query.bind(1, Json(workspaceIDs).dump(-1, ' ', false, Json::error_handler_t::replace));
    while (query.executeStep()) ids.push_back(query.getColumn(0).getString());
  } catch (const std::exception&) {
    // When the id query fails, nothing is deleted.
    return;
  }
  for (const auto& noteID : ids) {
    performWrite([&] {
      // A failed delete keeps its note only: SQLite undoes the statement,
      // and an open write of the caller must not end with it.
      try {
        auto& remove = sharedRealm().cached("DELETE FROM NoteV3 WHERE id = ?");
        remove.bind(1, noteID);
        remove.exec();
      } catch (const std::exception&) {
      }
    });
  }
}

// Each note is read through fromRow, so every call also loads all of its variables.
std::vector<NoteV3> NoteV3::notDeletedNotes() { return query("isDeleted = 0"); }

int64_t NoteV3::noteCountOfUser(const std::string& userID) {
  // The workspaces of the user's memberships that are not deleted, in one query.
  return count(
      "isDeleted = 0 AND workspaceID IN (SELECT workspaceID FROM WorkspaceMembership "
      "WHERE userID = ? AND isDeleted = 0)",
      [&](SQLite::Statement& s) { s.bind(1, userID); });
}

// Returns false when the write was dropped. Only a true value also sets updatedAt to the current
// time.
bool NoteV3::setDidSyncWithBackend(bool value) {
  return performWrite([&] {
    didSyncWithBackend = value;
    if (value) updatedAt = services::nowSeconds();
    saveObject();
  });
}

void NoteV3::setAbbr(const std::optional<std::string>& value) {
  // When the value is none, it is compared as "", so clearing an abbreviation that is already
  // empty writes nothing.
  const std::string& text = value ? *value : std::string();
  if (text == abbr_) return;
  performWrite([&] {
    abbr_ = text;
    // The decomposed form is stored beside the text so that searches can match it.
    decomposedAbbr = decomposeHangul(text);
    saveObject();
  });
}

}  // namespace pv
