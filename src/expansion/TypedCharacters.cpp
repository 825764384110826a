#include "expansion/TypedCharacters.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "expansion/Characters.h"

namespace pv {

std::vector<std::string> typedCharacters(const KeyEvent& event) {
  constexpr int32_t kMaximumLength = 8;
  // No more UTF-8 bytes than that are no more UTF-16 units either: nothing to cut.
  if (event.characters.size() <= kMaximumLength) return graphemeClusters(event.characters);
  icu::UnicodeString units = icu::UnicodeString::fromUTF8(event.characters);
  if (units.length() > kMaximumLength) units.truncate(kMaximumLength);
  std::string text;
  units.toUTF8String(text);
  return graphemeClusters(text);
}

bool isAbbreviationCharacter(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
    UChar32 c = unicode.char32At(i);
    uint32_t category = U_GET_GC_MASK(c);
    if (category & (U_GC_CC_MASK | U_GC_CF_MASK | U_GC_Z_MASK)) return false;
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85) return false;
  }
  return true;
}

}  // namespace pv
