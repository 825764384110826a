#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/KeyboardTap.h"

namespace pv {

// The characters a key event carries, in order; at most 8 UTF-16 code
// units of them are read, as the event's Unicode string holds no more.
std::vector<std::string> typedCharacters(const KeyEvent& event);

// True unless a scalar of the text is a control or format character (Cc,
// Cf), whitespace (Z) or a newline (U+000A to U+000D, U+0085). The empty text
// gives true.
bool isAbbreviationCharacter(std::string_view text);

}  // namespace pv
