#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pv::utf8 {

// Decodes the scalar at `pos` and moves `pos` past it. A byte that does not
// start a valid sequence gives -1 and moves one byte, so callers can copy
// malformed input through unchanged.
char32_t decode(std::string_view text, size_t& pos, bool& valid);

void append(std::string& out, char32_t scalar);

}  // namespace pv::utf8
