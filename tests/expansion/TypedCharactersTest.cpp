#include <gtest/gtest.h>

#include "expansion/AbbreviationMatching.h"
#include "expansion/Characters.h"
#include "expansion/TypedCharacters.h"

namespace pv {
namespace {

using Texts = std::vector<std::string>;

TEST(TypedCharacters, SplitsTheEventsTextIntoUserPerceivedCharacters) {
  EXPECT_EQ(typedCharacters(KeyEvent{0, 0, ""}), Texts{});
  EXPECT_EQ(typedCharacters(KeyEvent{0, 0, "a"}), Texts{"a"});
  EXPECT_EQ(typedCharacters(KeyEvent{0, 0, "ab"}), (Texts{"a", "b"}));
  EXPECT_EQ(typedCharacters(KeyEvent{0, 0, "e\u0301x"}), (Texts{"e\u0301", "x"}));
  EXPECT_EQ(typedCharacters(KeyEvent{0, 0, "ㅎ"}), Texts{"ㅎ"});
  // A flag with its two regional indicators (four UTF-16 units) is one character.
  EXPECT_EQ(typedCharacters(KeyEvent{0, 0, "\U0001F1F0\U0001F1F7"}), Texts{"\U0001F1F0\U0001F1F7"});
  // No more than 8 UTF-16 units are read.
  EXPECT_EQ(typedCharacters(KeyEvent{0, 0, "abcdefghij"}).size(), 8u);
}

TEST(IsAbbreviationCharacter, RejectsControlFormatWhitespaceAndNewlines) {
  for (const char* text : {"a", "Z", "1", "é", "ㅎ", "한", "\u232B", "-", "", "e\u0301"}) {
    EXPECT_TRUE(isAbbreviationCharacter(text)) << text;
  }
  for (const char* text : {"\t", "\x1b", "\x01", "\n", "\r", " ", "\u00A0", "\u2028", "\u200B",
                           "\u0085", "\u200D", "a "}) {
    EXPECT_FALSE(isAbbreviationCharacter(text)) << text;
  }
}

TEST(Characters, CountAndCutInUserPerceivedCharacters) {
  EXPECT_EQ(characterCount(""), 0u);
  EXPECT_EQ(characterCount("ab"), 2u);
  EXPECT_EQ(characterCount("e\u0301\U0001F1F0\U0001F1F7ㅎ"), 3u);
  EXPECT_EQ(droppingLastCharacter("ae\u0301"), "a");
  EXPECT_EQ(droppingLastCharacter(""), "");
  EXPECT_EQ(lastCharacters("abc", 2), "bc");
  EXPECT_EQ(lastCharacters("abc", 5), "abc");
  EXPECT_EQ(trimmingWhitespaceAndNewlines(" \t a b\n\u3000"), "a b");
  EXPECT_EQ(trimmingWhitespaceAndNewlines("\n"), "");
}

AbbrV3 candidate(const std::string& id, const std::string& decomposed) {
  AbbrV3 abbr;
  abbr.id = id;
  abbr.decomposedText = decomposed;
  return abbr;
}

TEST(FindExactAbbreviation, FirstWholeMatchIgnoringCaseInTheGivenOrder) {
  std::vector<AbbrV3> candidates = {candidate("1", "abc"), candidate("2", "AB"),
                                    candidate("3", "ab"), candidate("4", "ㅎㅏㄴ")};
  EXPECT_EQ(findExactAbbreviation(candidates, "ab")->id, "2");
  EXPECT_EQ(findExactAbbreviation(candidates, "abc")->id, "1");
  EXPECT_EQ(findExactAbbreviation(candidates, "ㅎㅏㄴ")->id, "4");
  EXPECT_FALSE(findExactAbbreviation(candidates, "a"));
  EXPECT_FALSE(findExactAbbreviation({}, "ab"));
}

TEST(FindExactAbbreviation, FullLowerCaseMappingAndCanonicalEquivalence) {
  // The stored text is lower-cased in full (U+0130 gives i and a combining
  // dot), and a composed and a decomposed é are the same text.
  EXPECT_TRUE(findExactAbbreviation({candidate("1", "\u0130x")}, "i\u0307x"));
  EXPECT_TRUE(findExactAbbreviation({candidate("1", "CAF\u00C9")}, "cafe\u0301"));
  EXPECT_TRUE(findExactAbbreviation({candidate("1", "ΟΔΟΣ")}, "\u03BF\u03B4\u03BF\u03C2"));
  // Stored text is used as stored: a syllable is not decomposed again.
  EXPECT_FALSE(findExactAbbreviation({candidate("1", "한")}, "ㅎㅏㄴ"));
}

}  // namespace
}  // namespace pv
