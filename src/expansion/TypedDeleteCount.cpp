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

}  // namespace

void TypedText::commit() {
  if (!composing_.empty()) committed_.push_back(composing_.front().position);
  composing_.clear();
  syllable_ = Syllable{};
}

void TypedText::startWith(std::vector<Key> keys) {
  commit();
  for (const Key& key : keys) compose(key);
}

void TypedText::compose(Key key) {
  const char32_t letter = key.letter;
  Syllable& s = syllable_;
  if (isConsonant(letter)) {
    if (s.final) {
      if (!s.secondFinal && formsDoubleFinal(s.final, letter)) {
        s.secondFinal = letter;
      } else {
        return startWith({key});
      }
    } else if (s.initial && s.vowel && canEndSyllable(letter)) {
      s.final = letter;
    } else if (!composing_.empty()) {
      return startWith({key});
    } else {
      s.initial = letter;
    }
  } else if (s.final) {
    // A vowel takes the last final consonant along into a new syllable.
    Key moved = composing_.back();
    composing_.pop_back();
    return startWith({moved, key});
  } else if (s.vowel) {
    if (!s.compoundVowel && formsCompoundVowel(s.vowel, letter)) {
      s.compoundVowel = true;
    } else {
      return startWith({key});
    }
  } else {
    // After an initial, or a syllable of its own.
    s.vowel = letter;
  }
  composing_.push_back(key);
}

void TypedText::type(const std::string& character) {
  const size_t position = typed_++;
  if (char32_t letter = letterOf(character)) return compose({letter, position});
  commit();
  committed_.push_back(position);
}

std::optional<size_t> TypedText::erase() {
  if (!composing_.empty()) {
    // The input method drops the last key; the ones before it compose
    // again as they did, into the one syllable.
    std::vector<Key> kept(composing_.begin(), composing_.end() - 1);
    size_t position = composing_.back().position;
    composing_.clear();
    syllable_ = Syllable{};
    for (const Key& key : kept) compose(key);
    return position;
  }
  if (committed_.empty()) return std::nullopt;
  size_t position = committed_.back();
  committed_.pop_back();
  return position;
}

int deleteKeystrokesForTyped(std::string_view typed) {
  TypedText text;
  for (const std::string& cluster : graphemeClusters(typed)) text.type(cluster);
  return text.deleteCount();
}

}  // namespace pv
