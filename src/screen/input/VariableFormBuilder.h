#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "model/document/JsonReader.h"
#include "model/variables/Variable.h"

namespace pv {

// Chip id (the variable's id) to the chip's marks as they stand in the
// content document.
using ButtonMarks = std::map<std::string, std::vector<Json>>;

// The marks of every chip of a content document. When a variable has several
// chips, the last one in document order (a node before its children) wins.
ButtonMarks collectButtonMarks(const Json& node);

// The form HTML: each chip of the editor's HTML replaced by its variable's
// control, computed date or title, styled as the chip was. Never fails; a
// variable it cannot render leaves its chips as they were. Dates are computed
// from the clock's present moment; a date variable's typed data is decoded
// into its cache when missing. An option variable starts at its default
// option. Mark values that are not of their own kind (a colour, a size, a
// weight, a font family) are left out. One pass over the HTML.
std::string buildVariableFormHTML(const std::string& noteHTML, std::span<Variable> variables,
                                  const ButtonMarks& marks);

// One <option> of a selection control, from an {"id","text"} dictionary;
// `selected` marks it as the one chosen at first.
std::string optionHTML(const Json& option, bool selected = false);

}  // namespace pv
