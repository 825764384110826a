#pragma once

#include <string>

#include "model/document/JsonReader.h"

namespace pv {

// The plain text of a node of a note-content document: chip titles and
// texts, each followed by a space; a paragraph ends with a line feed when
// `newline` is set, else with a space.
std::string plainText(const Json& node, bool newline);

}  // namespace pv
