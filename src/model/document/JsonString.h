#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "model/document/JsonReader.h"

namespace pv {

// Deeper values are refused by the writers below: serialising is recursive,
// and a hostile document must not exhaust the stack. Real documents stay far
// below this.
inline constexpr std::size_t kMaxJsonWriteDepth = 1000;

// The JSON text of a dictionary, compact unless pretty-printed. A value that
// cannot be written (not an object, invalid UTF-8, nested too deeply) prints
// "Error converting dictionary to JSON string: " and the reason to the
// console and gives none.
std::optional<std::string> jsonString(const Json& dictionary, bool prettyPrinted = false);

// The compact JSON text of any value, or none when it cannot be written;
// reports nothing.
std::optional<std::string> compactJsonText(const Json& value);

// Whether the value nests more than `limit` arrays or objects; iterative.
bool jsonDepthExceeds(const Json& value, std::size_t limit);

}  // namespace pv
