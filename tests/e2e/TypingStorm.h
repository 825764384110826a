#pragma once

#include <map>
#include <string>

namespace pv::e2e {

// About `length` characters of words with sample abbreviations among them,
// one word in seven, and the text a target should end with once each is
// expanded.
struct TypingStorm {
  std::map<std::string, std::string> expansions;  // abbreviation → the note's text
  std::string typed;
  std::string expected;
  int abbreviations = 0;
};
TypingStorm typingStorm(size_t length = 1000);

}  // namespace pv::e2e
