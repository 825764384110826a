#include <gtest/gtest.h>

#include "expansion/Characters.h"
#include "expansion/TypedDeleteCount.h"

namespace pv {
namespace {

// What one BackSpace does under the Korean input methods: a committed
// syllable goes whole, the syllable in composition loses its last typed key.
TEST(DeleteKeystrokesForTyped, CountsSyllablesAsComposedPlusTheKeysOfTheLastOne) {
  struct Case {
    const char* typed;
    int deletes;
    const char* shown;
  } cases[] = {
      {"sig", 3, "sig"},
      {"", 0, ""},
      {"ㅎㅏㄴㄱㅡㄹ", 4, "한 + 글 of three keys"},
      {"ㄱㅗㅏ", 3, "과: the compound vowel is two keys"},
      {"ㄷㅏㄹㄱ", 4, "닭: the double final is two keys"},
      {"ㄷㅏㄹㄱㅏ", 3, "달 + 가: the vowel took ㄱ along"},
      {"ㄱㅏㅂㅅㅣ", 3, "갑 + 시"},
      {"ㄱㅏㅇㅇㅏ", 3, "강 + 아"},
      {"ㅎㅏㄴ1", 2, "한1: the digit commits"},
      {"a한ㄱ", 3, "a 한 ㄱ: a precomposed syllable is one character"},
      {"ㄱㄱ", 2, "ㄱ + ㄱ: no double initial in 2-set"},
      {"ㅏㅏ", 2, "ㅏ + ㅏ"},
      {"ㄸㅏㄸ", 2, "따 + ㄸ: ㄸ cannot end a syllable"},
      {"ㅂㅜㅔㄹㄱ", 5, "뷁"},
      {"ㅎㅏㄴ-ㄱㅡㄹ", 5, "한 - 글"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deleteKeystrokesForTyped(c.typed), c.deletes) << c.typed << " shows " << c.shown;
  }
}

// A Delete as the target takes it, then what is left to delete: the syllable
// in composition goes back a key (as it was before that key), a committed
// character goes whole.
TEST(TypedText, EachDeleteTakesBackWhatTheTargetShowsLast) {
  struct Case {
    const char* typed;
    int erases;
    int left;
    int firstErased;  // the position of the key the last Delete took, or -1
    const char* shown;
  } cases[] = {
      {"ㄷㅏㄹㄱ", 1, 3, 3, "닭 -> 달"},
      {"ㄷㅏㄹㄱㅏ", 1, 2, 4, "달가 -> 달ㄱ"},
      {"ㄷㅏㄹㄱㅏ", 2, 1, 3, "달가 -> 달ㄱ -> 달, committed"},
      {"ㄷㅏㄹㄱㅏ", 3, 0, 0, "-> nothing: 달 goes whole"},
      {"ㄱㅗㅏ", 1, 2, 2, "과 -> 고"},
      {"ㅎㅏㄴ ", 1, 1, 3, "한 and a space -> 한"},
      {"ㅎㅏㄴ ", 2, 0, 0, "-> nothing"},
      {"ab", 3, 0, -1, "nothing left for the third"},
  };
  for (const auto& c : cases) {
    TypedText text;
    for (const auto& character : graphemeClusters(c.typed)) text.type(character);
    std::optional<size_t> erased;
    for (int i = 0; i < c.erases; ++i) erased = text.erase();
    EXPECT_EQ(text.deleteCount(), c.left) << c.shown;
    EXPECT_EQ(erased ? int(*erased) : -1, c.firstErased) << c.shown;
  }
}

}  // namespace
}  // namespace pv
