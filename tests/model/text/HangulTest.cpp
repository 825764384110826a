/*
 * Checks that decomposeHangul splits each precomposed syllable (U+AC00 to U+D7A3) into
 * compatibility letters and copies every other scalar and every malformed byte sequence unchanged.
 * It also checks that a second pass changes nothing. fromScalars builds the UTF-8 inputs with
 * utf8::append.
 */
#include "model/text/Hangul.h"

#include <gtest/gtest.h>

#include "model/text/Utf8.h"

namespace pv {
namespace {

std::string fromScalars(std::u32string_view scalars) {
  std::string out;
  for (char32_t c : scalars) utf8::append(out, c);
  return out;
}

struct Case {
  std::u32string input;
  std::u32string expected;
};

TEST(DecomposeHangul, SyllablesAndOtherScalars) {
  // The cases cover a syllable with no final, one with a single final, one whose two-consonant
  // final stays one letter, the last syllable, neighbours just outside the range, and conjoining
  // jamo left untouched.
  const Case cases[] = {
      {U"", U""},
      {U"\uAC00", U"\u3131\u314F"},
      {U"\uAC01", U"\u3131\u314F\u3131"},
      {U"\uAC12", U"\u3131\u314F\u3144"},
      {U"\uD7A3", U"\u314E\u3163\u314E"},
      {U"\uD55C\uAE00", U"\u314E\u314F\u3134\u3131\u3161\u3139"},
      {U"Ab\uAC001", U"Ab\u3131\u314F1"},
      {U"\uABFF\uD7A4", U"\uABFF\uD7A4"},
      {U"\u1100\u1161\u3131", U"\u1100\u1161\u3131"},
      {U"\U0001F600x", U"\U0001F600x"},
  };
  for (const auto& c : cases) {
    std::string input = fromScalars(c.input);
    EXPECT_EQ(decomposeHangul(input), fromScalars(c.expected)) << input;
    EXPECT_EQ(decomposeHangul(decomposeHangul(input)), decomposeHangul(input)) << "idempotent";
  }
}

TEST(DecomposeHangul, EverySyllableGivesTwoOrThreeCompatibilityLetters) {
  for (char32_t s = 0xAC00; s <= 0xD7A3; ++s) {
    std::string out = decomposeHangul(fromScalars(std::u32string(1, s)));
    // The syllable index modulo 28 is zero exactly when there is no final consonant. 0xAC00 gives
    // 0, so two letters; 0xAC01 gives 1, so three.
    size_t letters = (s - 0xAC00) % 28 == 0 ? 2 : 3;
    ASSERT_EQ(out.size(), letters * 3)
        << static_cast<uint32_t>(s);  // each letter takes three bytes
    size_t pos = 0;
    while (pos < out.size()) {
      bool valid;
      char32_t letter = utf8::decode(out, pos, valid);
      ASSERT_TRUE(valid);
      // Every output letter must come from the Hangul compatibility letter block.
      ASSERT_GE(letter, 0x3131u);
      ASSERT_LE(letter, 0x3163u);
    }
  }
}

TEST(DecomposeHangul, MalformedUtf8IsCopiedUnchanged) {
  // The inputs are a stray byte, truncated two-byte and three-byte sequences, an encoded
  // surrogate, and an embedded NUL built with an explicit length.
  const std::string inputs[] = {"\xFF", "a\xC3", "\xE1\x80", "\xED\xA0\x80x",
                                std::string("\0b", 2)};
  for (const auto& input : inputs) EXPECT_EQ(decomposeHangul(input), input);
  std::string mixed = "\xFF" + fromScalars(U"\uAC00");
  // A malformed byte does not stop the decoding of the syllable after it.
  EXPECT_EQ(decomposeHangul(mixed), "\xFF" + fromScalars(U"\u3131\u314F"));
}

}  // namespace
}  // namespace pv
