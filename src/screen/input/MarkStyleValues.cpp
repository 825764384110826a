/*
 * Checks style values from chip marks against a small per-kind grammar by scanning characters:
 * colours, font sizes, font weights and family lists. Each check trims spaces, compares keywords
 * case-insensitively through lowered(), and uses numberLength() to split a leading number from its
 * unit.
 */
#include "screen/input/MarkStyleValues.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace pv {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII capitals change; other bytes, including those of multi-byte characters, pass
    // through.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> words) {
  std::string lower = lowered(value);
  // Compares the lowered value, so every word in the list must be lower case.
  return std::find(words.begin(), words.end(), lower) != words.end();
}

// Digits with at most one decimal point, at least one digit; the length
// taken, or 0 when there is no number.
std::size_t numberLength(std::string_view text) {
  std::size_t i = 0;
  bool digits = false;
  bool point = false;
  // For example "1.5em" stops at "e" and gives 3; "." alone gives 0 because no digit was seen;
  // "1.2.3" stops at the second point and gives 3.
  for (; i < text.size(); ++i) {
    if (isDigit(text[i])) {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  return digits ? i : 0;
}

}  // namespace

bool isColourValue(std::string_view value) {
  value = trimmed(value);
  // Anything longer than 64 characters is refused outright.
  if (value.empty() || value.size() > 64) return false;
  if (value.front() == '#') {
    std::string_view digits = value.substr(1);
    // Lengths 3, 4, 6 and 8 cover the short and long hex forms, with or without alpha.
    return (digits.size() == 3 || digits.size() == 4 || digits.size() == 6 || digits.size() == 8) &&
           std::all_of(digits.begin(), digits.end(), isHexDigit);
  }
  std::size_t open = value.find('(');
  // With no parenthesis the value must be letters only, so any letter word passes as a colour
  // name.
  if (open == std::string_view::npos) return std::all_of(value.begin(), value.end(), isAsciiLetter);
  // The function name before "(" is matched case-insensitively; a space before "(" makes it fail.
  if (!isOneOf(value.substr(0, open),
               {"rgb", "rgba", "hsl", "hsla", "hwb", "lab", "lch", "oklab", "oklch"})) {
    return false;
  }
  if (value.back() != ')') return false;
  // The text between "(" and the final ")": for "rgb(1 2 3)" open is 3 and inside is "1 2 3". Any
  // further parenthesis inside fails the character set.
  std::string_view inside = value.substr(open + 1, value.size() - open - 2);
  return std::all_of(inside.begin(), inside.end(), [](char c) {
    return isDigit(c) || isAsciiLetter(c) || c == '.' || c == '%' || c == '+' || c == '-' ||
           c == ' ' || c == ',' || c == '/';
  });
}

bool isFontSizeValue(std::string_view value) {
  value = trimmed(value);
  if (isOneOf(value, {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large",
                      "xxx-large", "smaller", "larger"})) {
    return true;
  }
  std::size_t number = numberLength(value);
  if (number == 0) return false;
  std::string_view unit = value.substr(number);
  // A bare number passes only if it equals zero, so "0" passes and "12" fails.
  if (unit.empty()) return std::strtod(std::string(value).c_str(), nullptr) == 0;
  // Units match case-insensitively, so "PX" passes too.
  return isOneOf(unit, {"px", "pt", "pc", "em", "rem", "ex", "ch", "vw", "vh", "vmin", "vmax", "cm",
                        "mm", "in", "q", "%"});
}

bool isFontWeightValue(std::string_view value) {
  value = trimmed(value);
  if (isOneOf(value, {"normal", "bold", "bolder", "lighter"})) return true;
  // The whole value must be one number, so "400" passes and "400px" or "-1" fails.
  if (value.empty() || numberLength(value) != value.size()) return false;
  double weight = std::strtod(std::string(value).c_str(), nullptr);
  // Both bounds are inclusive: "1000" passes, "1000.5" fails.
  return weight >= 1 && weight <= 1000;
}

bool isFontFamilyValue(std::string_view value) {
  // The length limit counts the untrimmed characters.
  if (trimmed(value).empty() || value.size() > 256) return false;
  std::size_t start = 0;
  // Walks the comma-separated items; a trailing comma leaves an empty last item, which fails.
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    std::string_view name =
        trimmed(value.substr(start, comma == std::string_view::npos ? value.npos : comma - start));
    if (name.empty()) return false;
    bool quoted = name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
                  name.back() == name.front();
    // Quotes must match at both ends; the inner text is then held to the plain-word characters, so
    // an empty quoted name or a quote inside fails.
    if (quoted) name = name.substr(1, name.size() - 2);
    // Words of letters, digits, "-", "_" and "." (any letter beyond ASCII too).
    bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return isAsciiLetter(c) || isDigit(c) || c == ' ' || c == '-' || c == '_' || c == '.' ||
             static_cast<unsigned char>(c) >= 0x80;
    });
    if (!plain) return false;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace pv
