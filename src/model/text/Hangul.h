#pragma once

#include <string>
#include <string_view>

namespace pv {

// Replaces every precomposed Hangul syllable (U+AC00 to U+D7A3) by its
// initial, medial and, when present, final letter as compatibility jamo;
// everything else, malformed UTF-8 included, is copied unchanged.
std::string decomposeHangul(std::string_view text);

}  // namespace pv
