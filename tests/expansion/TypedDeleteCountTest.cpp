#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pv
