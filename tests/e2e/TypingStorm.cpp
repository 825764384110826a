#include "TypingStorm.h"

#include <iterator>

namespace pv::e2e {

TypingStorm typingStorm(size_t length) {
  TypingStorm storm;
  storm.expansions = {{";phn", "+1 555 0100"},
                      {";eml", "mina.park@example.com"},
                      {";thx", "Thank you for your help!"}};
  const char* words[] = {"quick", "brown", "fox", "jumps", "over", "lazy", "dog", "again"};
  for (int i = 0; storm.typed.size() < length; ++i) {
    if (i % 7 == 3) {
      auto it = std::next(storm.expansions.begin(), (i / 7) % 3);
      storm.typed += it->first + " ";
      storm.expected += it->second + " ";
      ++storm.abbreviations;
    } else {
      std::string word = words[i % 8];
      storm.typed += word + " ";
      storm.expected += word + " ";
    }
  }
  return storm;
}

}  // namespace pv::e2e
