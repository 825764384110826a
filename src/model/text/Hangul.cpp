/*
 * Splits each precomposed Hangul syllable by its offset from U+AC00: the offset divided by 588
 * picks the initial from kInitials, the remainder divided by 28 gives the medial as a step from
 * U+314F, and the offset mod 28 picks the final from kFinals, whose entry 0 means no final.
 */
#include "model/text/Hangul.h"

#include "model/text/Utf8.h"

namespace pv {
namespace {

constexpr char32_t kInitials[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                    0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                    0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr char32_t kFinals[28] = {0,      0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136,
                                  0x3137, 0x3139, 0x313A, 0x313B, 0x313C, 0x313D, 0x313E,
                                  0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145, 0x3146,
                                  0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

}  // namespace

std::string decomposeHangul(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    bool valid;
    char32_t scalar = utf8::decode(text, pos, valid);
    if (!valid || scalar < 0xAC00 || scalar > 0xD7A3) {
      out.append(text.substr(start, pos - start));
      continue;
    }
    // For example s = 600 gives kInitials[600 / 588 = 1], the medial 0x314F + (12 / 28 = 0), and
    // kFinals[600 % 28 = 12] as the final.
    char32_t s = scalar - 0xAC00;
    utf8::append(out, kInitials[s / 588]);
    utf8::append(out, 0x314F + (s % 588) / 28);  // the medials are consecutive
    if (char32_t final = kFinals[s % 28]) utf8::append(out, final);
  }
  return out;
}

}  // namespace pv
