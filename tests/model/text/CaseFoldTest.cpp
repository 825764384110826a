/*
 * Checks that foldCase lowercases ASCII and accented letters, turns final sigma into ordinary
 * sigma, and leaves caseless Hangul, digits, punctuation and malformed bytes as they are. It also
 * checks that equalsIgnoringCase compares the folded strings exactly, with no trimming.
 */
#include "model/text/CaseFold.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(FoldCase, FoldsEachScalarAndCopiesTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"AbC1!", "abc1!"},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // Été
      {"\xCE\xA3\xCF\x82", "\xCF\x83\xCF\x83"},    // Σς
      {"\uD55C\u3131", "\uD55C\u3131"},            // Hangul has no case
      {"\xFF"
       "A",
       "\xFF"
       "a"},  // malformed bytes stay
  };
  // The input is streamed on failure so the failing case can be identified.
  for (const auto& [input, folded] : cases) EXPECT_EQ(foldCase(input), folded) << input;
  EXPECT_TRUE(equalsIgnoringCase("SIG", "sig"));
  // A trailing space is enough to make the strings differ.
  EXPECT_FALSE(equalsIgnoringCase("sig", "sig "));
}

}  // namespace
}  // namespace pv
