#pragma once

#include <string>
#include <vector>

#include "devbackend/SampleData.h"

namespace pv::e2e {

// What a target should show of a sample note, read from its document.
struct SampleNote {
  std::string id;
  std::string title;
  std::string abbreviation;
  std::vector<std::string> blocks;  // text of each paragraph and list item, in order
  std::string bold;                 // the bold text, joined
  int listItems = 0;
  bool image = false;
  bool variables = false;
};

std::vector<SampleNote> sampleNotes(const devbackend::SampleData& data);
const SampleNote& sampleNote(const std::vector<SampleNote>& notes, const std::string& abbreviation);

// Whether the blocks occur in the text in order, each right after the last
// one's end or further on.
bool holdsInOrder(const std::string& text, const std::vector<std::string>& blocks);

}  // namespace pv::e2e
