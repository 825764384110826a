#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Text as users perceive it: extended grapheme clusters, UTF-8 throughout.

std::vector<std::string> graphemeClusters(std::string_view text);
size_t characterCount(std::string_view text);
// The text without its last character.
std::string droppingLastCharacter(std::string_view text);
// The text's last `count` characters (all of it when it has fewer).
std::string lastCharacters(std::string_view text, size_t count);

// The text with whitespace and newlines (general category Z, U+0009 to
// U+000D, U+0085) removed from both ends.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

// Full Unicode lower-case mapping, the same in every locale.
std::string lowercased(std::string_view text);

// The canonical composed form, under which canonically equivalent texts
// are equal.
std::string canonicalForm(std::string_view text);

}  // namespace pv
