/*
 * Decodes and encodes UTF-8 one scalar at a time. decode takes the sequence length from the lead
 * byte, checks that each continuation byte has the form 10xxxxxx, then rejects overlong forms,
 * surrogates and values past U+10FFFF. On any failure it sets valid to false, returns 0 and
 * advances one byte. append writes one to four bytes, chosen by the scalar's size.
 */
#include "model/text/Utf8.h"

namespace pv::utf8 {

char32_t decode(std::string_view text, size_t& pos, bool& valid) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // pos must be below text.size(); the callers loop only while that holds.
  unsigned char lead = byte(pos);
  valid = true;
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  size_t length;
  char32_t scalar;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, scalar = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, scalar = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, scalar = lead & 0x07, minimum = 0x10000;
  } else {
    valid = false;
    ++pos;
    return 0;
  }
  // A sequence cut off by the end of the text fails here, before any continuation byte is read.
  if (pos + length > text.size()) {
    valid = false;
    ++pos;
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      valid = false;
      ++pos;
      return 0;
    }
    scalar = (scalar << 6) | (next & 0x3F);
  }
  // For example C0 80 passes the byte checks but decodes to 0, below the minimum of 0x80, so the
  // overlong form is rejected.
  if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
    valid = false;
    ++pos;
    return 0;
  }
  pos += length;
  return scalar;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace pv::utf8
