#include "expansion/TypedDeleteCount.h"

#include <string>

#include "expansion/Characters.h"

namespace pv {
namespace {

// Hangul compatibility letters, the only ones the 2-set keys give.
constexpr char32_t kFirstConsonant = 0x3131, kLastConsonant = 0x314E;
constexpr char32_t kFirstVowel = 0x314F, kLastVowel = 0x3163;

// The one code point of a three-byte UTF-8 cluster; 0 for anything else.
char32_t letterOf(const std::string& cluster) {
  if (cluster.size() != 3) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(cluster[i]); };
  if ((b(0) & 0xF0) != 0xE0 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) return 0;
  char32_t c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return c >= kFirstConsonant && c <= kLastVowel ? c : 0;
}

bool isConsonant(char32_t c) { return c >= kFirstConsonant && c <= kLastConsonant; }

// ㄸ, ㅃ and ㅉ only start syllables.
bool canEndSyllable(char32_t c) { return c != 0x3138 && c != 0x3143 && c != 0x3149; }

bool formsDoubleFinal(char32_t first, char32_t second) {
  static const char32_t kPairs[][2] = {
      {0x3131, 0x3145},  // ㄳ
      {0x3134, 0x3148},  // ㄵ
      {0x3134, 0x314E},  // ㄶ
      {0x3139, 0x3131},  // ㄺ
      {0x3139, 0x3141},  // ㄻ
      {0x3139, 0x3142},  // ㄼ
      {0x3139, 0x3145},  // ㄽ
      {0x3139, 0x314C},  // ㄾ
      {0x3139, 0x314D},  // ㄿ
      {0x3139, 0x314E},  // ㅀ
      {0x3142, 0x3145},  // ㅄ
  };
  for (const auto& pair : kPairs) {
    if (pair[0] == first && pair[1] == second) return true;
  }
  return false;
}

bool formsCompoundVowel(char32_t first, char32_t second) {
  static const char32_t kPairs[][2] = {
      {0x3157, 0x314F},  // ㅘ
      {0x3157, 0x3150},  // ㅙ
      {0x3157, 0x3163},  // ㅚ
      {0x315C, 0x3153},  // ㅝ
      {0x315C, 0x3154},  // ㅞ
      {0x315C, 0x3163},  // ㅟ
      {0x3161, 0x3163},  // ㅢ
  };
  for (const auto& pair : kPairs) {
    if (pair[0] == first && pair[1] == second) return true;
  }
  return false;
}

// The syllable in composition, as the keys that built it.
struct Syllable {
  char32_t initial = 0;
  char32_t vowel = 0;
  bool compoundVowel = false;
  char32_t final = 0;
  char32_t secondFinal = 0;
  int keys = 0;
};

}  // namespace

int deleteKeystrokesForTyped(std::string_view typed) {
  int committed = 0;
  Syllable syllable;
  auto commit = [&] {
    if (syllable.keys > 0) ++committed;
    syllable = Syllable{};
  };
  auto startWith = [&](char32_t initial, char32_t vowel, int keys) {
    commit();
    syllable.initial = initial;
    syllable.vowel = vowel;
    syllable.keys = keys;
  };

  for (const std::string& cluster : graphemeClusters(typed)) {
    char32_t letter = letterOf(cluster);
    if (!letter) {
      commit();
      ++committed;
    } else if (isConsonant(letter)) {
      if (syllable.final) {
        if (!syllable.secondFinal && formsDoubleFinal(syllable.final, letter)) {
          syllable.secondFinal = letter;
          ++syllable.keys;
        } else {
          startWith(letter, 0, 1);
        }
      } else if (syllable.initial && syllable.vowel && canEndSyllable(letter)) {
        syllable.final = letter;
        ++syllable.keys;
      } else {
        startWith(letter, 0, 1);
      }
    } else if (syllable.final) {
      // A vowel takes the last final consonant along into a new syllable.
      char32_t moved = syllable.secondFinal ? syllable.secondFinal : syllable.final;
      startWith(moved, letter, 2);
    } else if (syllable.vowel) {
      if (!syllable.compoundVowel && formsCompoundVowel(syllable.vowel, letter)) {
        syllable.compoundVowel = true;
        ++syllable.keys;
      } else {
        startWith(0, letter, 1);
      }
    } else if (syllable.initial) {
      syllable.vowel = letter;
      ++syllable.keys;
    } else {
      startWith(0, letter, 1);
    }
  }
  return committed + syllable.keys;
}

}  // namespace pv
