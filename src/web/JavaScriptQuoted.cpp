#include "web/JavaScriptQuoted.h"

namespace pv {

namespace {

// One pass, the same as the replacements made one after the other: none of
// them makes a character that a later one replaces. Linear, as a note may
// be long and full of quotes.
std::string escaped(std::string_view text, bool lineSeparators) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
        if (lineSeparators && c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
            (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
          out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace

std::string escapedForScriptLiteral(std::string_view text) { return escaped(text, false); }

std::string javaScriptQuoted(std::string_view text) { return "\"" + escaped(text, true) + "\""; }

}  // namespace pv
