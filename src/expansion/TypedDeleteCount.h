#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Typed text as the target shows it. Hangul letters reach us one key at a
// time but a Korean input method composes them into syllables in the
// target: a committed syllable goes with one Delete, while the syllable
// still in composition loses one typed key per Delete. Letters compose as
// the 2-set layout does; any other character commits the syllable before it
// and takes one Delete of its own.
class TypedText {
 public:
  // One typed character (a grapheme cluster).
  void type(const std::string& character);
  // One Delete as the target takes it: the last key of the syllable in
  // composition, else the last committed character. The position (from 0,
  // in typing order) of the first key it took back; none when nothing was
  // left.
  std::optional<size_t> erase();
  // The Delete keystrokes that remove everything typed.
  int deleteCount() const { return static_cast<int>(committed_.size() + composing_.size()); }

 private:
  struct Key {
    char32_t letter;
    size_t position;
  };
  // The syllable in composition, as the keys that built it.
  struct Syllable {
    char32_t initial = 0;
    char32_t vowel = 0;
    bool compoundVowel = false;
    char32_t final = 0;
    char32_t secondFinal = 0;
  };

  void compose(Key key);
  void commit();
  void startWith(std::vector<Key> keys);

  // The position of the first key of each committed character.
  std::vector<size_t> committed_;
  std::vector<Key> composing_;
  Syllable syllable_;
  size_t typed_ = 0;
};

// The Delete keystrokes that remove the typed text as the target shows it.
int deleteKeystrokesForTyped(std::string_view typed);

}  // namespace pv
