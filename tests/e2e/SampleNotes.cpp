#include "SampleNotes.h"

#include <cstdlib>
#include <map>

namespace pv::e2e {
namespace {

void walk(const Json& node, SampleNote& note, std::string* block) {
  auto type = jsonread::string(node, "type").value_or("");
  if (type == "text") {
    auto text = jsonread::string(node, "text").value_or("");
    if (block) *block += text;
    if (const Json* marks = jsonread::array(node, "marks")) {
      for (const auto& mark : *marks)
        if (jsonread::string(mark, "type") == "bold") note.bold += text;
    }
    return;
  }
  if (type == "customButton") note.variables = true;
  if (type == "image") note.image = true;
  if (type == "listItem") ++note.listItems;
  if (type == "paragraph" || type == "heading") {
    std::string text;
    if (const Json* content = jsonread::array(node, "content"))
      for (const auto& child : *content) walk(child, note, &text);
    note.blocks.push_back(text);
    return;
  }
  if (const Json* content = jsonread::array(node, "content"))
    for (const auto& child : *content) walk(child, note, block);
}

}  // namespace

std::vector<SampleNote> sampleNotes(const devbackend::SampleData& data) {
  std::map<std::string, std::string> abbreviationOf;
  for (const auto& abbr : data.api.abbrs)
    abbreviationOf[*jsonread::string(abbr, "note_id")] = *jsonread::string(abbr, "text");
  std::vector<SampleNote> notes;
  for (const auto& json : data.notes) {
    SampleNote note;
    note.id = *jsonread::string(json, "id");
    note.title = *jsonread::string(json, "title");
    note.abbreviation = abbreviationOf[note.id];
    if (const Json* content = jsonread::object(json, "content")) walk(*content, note, nullptr);
    notes.push_back(note);
  }
  return notes;
}

const SampleNote& sampleNote(const std::vector<SampleNote>& notes,
                             const std::string& abbreviation) {
  for (const auto& note : notes)
    if (note.abbreviation == abbreviation) return note;
  std::abort();
}

bool holdsInOrder(const std::string& text, const std::vector<std::string>& blocks) {
  size_t at = 0;
  for (const auto& block : blocks) {
    auto found = text.find(block, at);
    if (found == std::string::npos) return false;
    at = found + block.size();
  }
  return true;
}

}  // namespace pv::e2e
