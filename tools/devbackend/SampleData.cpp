/*
 * Reads the development sample data set from a JSON file and checks it before anything serves it.
 * The user needs five non-empty strings, and each list item needs certain text members. Every note
 * must sit in a listed workspace, and every abbreviation must name a listed note. Checking stops
 * at the first failure, which is returned as an Error. The checked notes are stored twice: all of
 * them in file order, and the API's copy grouped by workspace id.
 */
#include "devbackend/SampleData.h"

#include <fstream>
#include <set>
#include <sstream>

namespace pv::devbackend {
namespace {

// Prefixes every validation message with "sample data: ".
Error fault(const std::string& message) { return Error{"sample data: " + message}; }

// The objects of a list member, each with the string members it must have.
Expected<std::vector<Json>> objects(const Json& root, const char* key,
                                    std::initializer_list<const char*> required) {
  // When no list is found under the key, the whole parse fails.
  const Json* list = jsonread::array(root, key);
  if (!list) return fault(std::string("\"") + key + "\" is not a list");
  std::vector<Json> out;
  // The index appears in the message, for example: notes[2] has no text "title".
  for (size_t i = 0; i < list->size(); ++i) {
    const Json& item = (*list)[i];
    for (const char* member : required) {
      if (!jsonread::string(item, member)) {
        return fault(std::string(key) + "[" + std::to_string(i) + "] has no text \"" + member +
                     "\"");
      }
    }
    // Each item is kept whole, including members that are not checked.
    out.push_back(item);
  }
  return out;
}

}  // namespace

Expected<SampleData> parseSampleData(const std::string& text) {
  auto root = jsonread::parse(text);
  if (!root || !root->is_object()) return fault("not a JSON object");
  const Json* user = jsonread::object(*root, "user");
  if (!user) return fault("\"user\" is missing");
  SampleData data;
  // A key-to-member table lets one loop both check and copy all five user strings. The pointers
  // aim into data, which outlives the loop.
  struct Field {
    const char* key;
    std::string* into;
  } fields[] = {{"uid", &data.user.uid},
                {"email", &data.user.email},
                {"access_token", &data.user.accessToken},
                {"refresh_token", &data.user.refreshToken},
                {"workspace_id", &data.user.workspaceID}};
  for (auto& field : fields) {
    auto value = jsonread::string(*user, field.key);
    // An empty string counts as missing, just like an absent member.
    if (!value || value->empty()) return fault(std::string("user has no \"") + field.key + "\"");
    *field.into = *value;
  }

  // The lists are checked in this fixed order, so the error names the first failing list in that
  // order.
  auto workspaces = objects(*root, "workspaces", {"id"});
  if (!workspaces) return workspaces.error();
  auto memberships = objects(*root, "memberships", {"workspace_id", "user_id", "role"});
  if (!memberships) return memberships.error();
  auto notes = objects(*root, "notes", {"id", "workspace_id", "title"});
  if (!notes) return notes.error();
  auto abbrs = objects(*root, "abbrs", {"id", "note_id", "workspace_id", "text"});
  if (!abbrs) return abbrs.error();

  std::set<std::string> workspaceIDs, noteIDs;
  for (const auto& workspace : workspaces.value()) {
    workspaceIDs.insert(*jsonread::string(workspace, "id"));
    // operator[] creates an empty note list for every workspace, so a workspace with no notes
    // still has an entry. Duplicate workspace ids collapse into one.
    data.api.notes[*jsonread::string(workspace, "id")];
  }
  for (const auto& note : notes.value()) {
    auto workspace = *jsonread::string(note, "workspace_id");
    // For example, a note with workspace_id "w2" when only "w1" is listed yields: note n1 is in no
    // listed workspace.
    if (!workspaceIDs.count(workspace)) {
      return fault("note " + *jsonread::string(note, "id") + " is in no listed workspace");
    }
    noteIDs.insert(*jsonread::string(note, "id"));
    data.api.notes[workspace].push_back(note);
  }
  for (const auto& abbr : abbrs.value()) {
    if (!noteIDs.count(*jsonread::string(abbr, "note_id"))) {
      return fault("abbreviation " + *jsonread::string(abbr, "id") + " names no listed note");
    }
  }
  data.notes = notes.value();
  data.api.workspaces = workspaces.value();
  data.api.memberships = memberships.value();
  data.api.abbrs = abbrs.value();
  // The API is given the same access token that the sign-in bridge hands to the program.
  data.api.accessToken = data.user.accessToken;
  return data;
}

Expected<SampleData> loadSampleData(const std::string& path) {
  // Binary mode reads the file's bytes unchanged.
  std::ifstream file(path, std::ios::binary);
  // This error carries no "sample data: " prefix, only the path.
  if (!file) return Error{"cannot read the sample data " + path};
  std::stringstream text;
  text << file.rdbuf();
  return parseSampleData(text.str());
}

}  // namespace pv::devbackend
