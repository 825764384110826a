#include <gtest/gtest.h>

#include <string>

#include "expansion/NormalizeImageStyles.h"

namespace pv {
namespace {

const std::string kStyle = "max-width: 100%; height: auto; display: block;";

struct Case {
  const char* name;
  std::string html;
  std::string expected;
};

class NormalizeImageStylesTest : public ::testing::TestWithParam<Case> {};

TEST_P(NormalizeImageStylesTest, StylesImageTags) {
  EXPECT_EQ(normalizeImageStyles(GetParam().html), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeImageStylesTest,
    ::testing::Values(
        Case{"NoImage", "<p>a <b>b</b> <imgx> <image src=x></p>",
             "<p>a <b>b</b> <imgx> <image src=x></p>"},
        Case{"SourceOnly", "<img src=\"a.png\">", "<img src=\"a.png\" style=\"" + kStyle + "\">"},
        Case{"BareTag", "<img>", "<img style=\"" + kStyle + "\">"},
        Case{"UpperCaseTag", "<IMG SRC=a>", "<IMG SRC=a style=\"" + kStyle + "\">"},
        Case{"SelfClosing", "<img src=a />", "<img src=a / style=\"" + kStyle + "\">"},
        Case{"UpperCaseStyleReplacedInLowerCase", "<img STYLE=\"width: 50px\" src=a>",
             "<img style=\"width: 50px " + kStyle + "\" src=a>"},
        Case{"MaxWidthKept", "<img style=\"max-width: 10px\">", "<img style=\"max-width: 10px\">"},
        // The check for an existing maximum width is case-sensitive.
        Case{"UpperCaseMaxWidthGetsAppended", "<img style=\"MAX-WIDTH: 10px\">",
             "<img style=\"MAX-WIDTH: 10px " + kStyle + "\">"},
        Case{"DollarDigitAndBackslashLiteral", "<img style=\"content: '$1\\\\0 \\$'\">",
             "<img style=\"content: '$1\\\\0 \\$' " + kStyle + "\">"},
        // Mentioned but not a double-quoted value: left alone.
        Case{"SingleQuotedStyleLeftAlone", "<img style='width:1px'>", "<img style='width:1px'>"},
        Case{"EmptyStyleValue", "<img style=\"\">", "<img style=\" " + kStyle + "\">"},
        // Every style attribute of the tag gets the first one's value.
        Case{"TwoStyleAttributes", "<img style=\"a\" data-x style=\"b\">",
             "<img style=\"a " + kStyle + "\" data-x style=\"a " + kStyle + "\">"},
        Case{"TwoTagsSecondAtItsPlace", "<p>é<img src=1>ü<img style=\"c\">!</p>",
             "<p>é<img src=1 style=\"" + kStyle + "\">ü<img style=\"c " + kStyle + "\">!</p>"},
        // A letter right after "img" is no word boundary, also beyond ASCII.
        Case{"NoBoundaryAfterImg", "<imgé src=a>", "<imgé src=a>"},
        Case{"TagOverLines", "<img\nsrc=a\n>", "<img\nsrc=a\n style=\"" + kStyle + "\">"},
        // Malformed bytes outside a tag pass through untouched.
        Case{"MalformedBytesKept", "\xff<img>\xc3", "\xff<img style=\"" + kStyle + "\">\xc3"},
        Case{"UnclosedTag", "<img src=a", "<img src=a"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pv
