#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>

#include "model/notes/NoteV3.h"

namespace pv {

// The HTML and plain text of the notes rendered last, each kept with the
// content it was rendered from: a note renders the same until its content
// changes, and one whose content the sync or a realtime change has replaced
// since renders anew. Main thread only.
class RenderedNotes {
 public:
  struct Texts {
    std::string html;
    std::string plainText;
  };
  // Notes kept; the one used longest ago goes first.
  static constexpr std::size_t kCapacity = 64;

  // The texts of the note as it stands now; none when it was not rendered
  // from this content.
  std::optional<Texts> find(const NoteV3& note);
  void store(const NoteV3& note, Texts texts);
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string noteID;
    std::string content;
    Texts texts;
  };
  // Most recently used first.
  std::list<Entry> entries_;
};

}  // namespace pv
