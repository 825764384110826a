#include "expansion/RenderedNotes.h"

#include <algorithm>
#include <utility>

namespace pv {

std::optional<RenderedNotes::Texts> RenderedNotes::find(const NoteV3& note) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& entry) { return entry.noteID == note.id; });
  if (it == entries_.end()) return std::nullopt;
  if (it->content != note.contentJSONString) {
    entries_.erase(it);
    return std::nullopt;
  }
  entries_.splice(entries_.begin(), entries_, it);
  return it->texts;
}

void RenderedNotes::store(const NoteV3& note, Texts texts) {
  std::erase_if(entries_, [&](const Entry& entry) { return entry.noteID == note.id; });
  entries_.push_front({note.id, note.contentJSONString, std::move(texts)});
  if (entries_.size() > kCapacity) entries_.pop_back();
}

}  // namespace pv
