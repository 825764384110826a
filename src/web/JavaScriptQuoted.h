#pragma once

#include <string>
#include <string_view>

namespace pv {

// `text` as a double-quoted script string literal, with backslash, both
// quotes, line feed, carriage return, U+2028 and U+2029 escaped.
std::string javaScriptQuoted(std::string_view text);

// The inside of such a literal without the U+2028 and U+2029 escapes, as the
// editor page's calls write it (its engine reads both in a literal).
std::string escapedForScriptLiteral(std::string_view text);

}  // namespace pv
