/*
 * Folds case one scalar at a time: ASCII capitals are lowered by adding 32, other well-formed
 * scalars go through ICU's default simple folding, and malformed bytes are copied one at a time.
 */
#include "model/text/CaseFold.h"

#include <unicode/uchar.h>

#include "model/text/Utf8.h"

namespace pv {

std::string foldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
      ++pos;
      continue;
    }
    size_t start = pos;
    bool valid;
    char32_t scalar = utf8::decode(text, pos, valid);
    if (!valid) {
      // decode moved pos exactly one byte past start, so only the offending byte is copied and the
      // loop resumes right after it.
      out.append(text.substr(start, pos - start));
      continue;
    }
    utf8::append(
        out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(scalar), U_FOLD_CASE_DEFAULT)));
  }
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return foldCase(a) == foldCase(b);
}

}  // namespace pv
