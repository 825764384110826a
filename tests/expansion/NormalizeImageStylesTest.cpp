/*
 * Parameterized tests for normalizeImageStyles, which adds fixed layout declarations to every
 * recognised img tag and removes images whose source is not a web or image-data address, leaving
 * their alt text escaped. The first table covers how tags are found: case, quoting, self-closing
 * slashes, duplicate attributes, multi-line tags, malformed bytes, and text that only looks like
 * an image inside values, comments or raw text. The second table builds one tag per source and
 * expects either the styled tag or just its alt text "A". Each row's name becomes the test's name.
 */
#include <gtest/gtest.h>

#include <string>

#include "expansion/NormalizeImageStyles.h"

namespace pv {
namespace {

// The declarations added. A style that already contains lowercase "max-width" is left as it is.
// Any other style gets these appended after a space, with no semicolon in between: style="width:
// 50px" becomes style="width: 50px max-width: 100%; ...".
const std::string kStyle = "max-width: 100%; height: auto; display: block;";
// Inserted with its leading space just before the closing ">" of a tag that has no style
// attribute; for "<img />" it lands after the slash.
const std::string kStyled = " style=\"" + kStyle + "\"";

// One row. The name becomes the gtest test suffix, so it must be unique and contain only letters,
// digits or underscores.
struct Case {
  const char* name;
  std::string html;
  std::string expected;
};

class NormalizeImageStylesTest : public ::testing::TestWithParam<Case> {};

// Compares the whole output string, so any change to bytes outside the img tag also fails the
// case.
TEST_P(NormalizeImageStylesTest, StylesImageTags) {
  EXPECT_EQ(normalizeImageStyles(GetParam().html), GetParam().expected);
}

// Each expectation is built by concatenating kStyle or kStyled, so changing those constants
// updates every row that expects styling.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeImageStylesTest,
    ::testing::Values(
        Case{"NoImage", "<p>a <b>b</b> <imgx> <image src=x></p>",
             "<p>a <b>b</b> <imgx> <image src=x></p>"},
        Case{"SourceOnly", "<img src=\"https://a/a.png\">",
             "<img src=\"https://a/a.png\"" + kStyled + ">"},
        Case{"BareTag", "<img>", "<img" + kStyled + ">"},
        Case{"UpperCaseTag", "<IMG SRC=https://a>", "<IMG SRC=https://a" + kStyled + ">"},
        Case{"SelfClosing", "<img src=\"http://a\" />", "<img src=\"http://a\" /" + kStyled + ">"},
        Case{"UpperCaseStyleReplacedInLowerCase", "<img STYLE=\"width: 50px\" src=https://a>",
             "<img style=\"width: 50px " + kStyle + "\" src=https://a>"},
        Case{"MaxWidthKept", "<img style=\"max-width: 10px\">", "<img style=\"max-width: 10px\">"},
        // The check for an existing maximum width is case-sensitive.
        Case{"UpperCaseMaxWidthGetsAppended", "<img style=\"MAX-WIDTH: 10px\">",
             "<img style=\"MAX-WIDTH: 10px " + kStyle + "\">"},
        Case{"DollarDigitAndBackslashLiteral", "<img style=\"content: '$1\\\\0 \\$'\">",
             "<img style=\"content: '$1\\\\0 \\$' " + kStyle + "\">"},
        Case{"SingleQuotedStyle", "<img style='width:1px'>",
             "<img style=\"width:1px " + kStyle + "\">"},
        Case{"UnquotedStyleWithAQuote", "<img style=a\"b>",
             "<img style=\"a&quot;b " + kStyle + "\">"},
        Case{"EmptyStyleValue", "<img style=\"\">", "<img style=\" " + kStyle + "\">"},
        // A parser keeps the first of two: that one gets the declarations.
        Case{"TwoStyleAttributes", "<img style=\"a\" data-x style=\"b\">",
             "<img style=\"a " + kStyle + "\" data-x style=\"b\">"},
        Case{"TwoTagsSecondAtItsPlace", "<p>é<img src=https://1>ü<img style=\"c\">!</p>",
             "<p>é<img src=https://1" + kStyled + ">ü<img style=\"c " + kStyle + "\">!</p>"},
        // A letter right after "img" makes another tag, also beyond ASCII.
        Case{"NoBoundaryAfterImg", "<imgé src=a>", "<imgé src=a>"},
        Case{"TagOverLines", "<img\nsrc=https://a\n>", "<img\nsrc=https://a\n" + kStyled + ">"},
        // Malformed bytes outside a tag pass through untouched.
        Case{"MalformedBytesKept", "\xff<img>\xc3", "\xff<img" + kStyled + ">\xc3"},
        Case{"UnclosedTag", "<img src=a", "<img src=a"},
        // A ">" or a quote inside a quoted value is part of the value.
        Case{"GreaterThanInAlt", "<img src=\"https://a\" alt=\"a > b\">",
             "<img src=\"https://a\" alt=\"a > b\"" + kStyled + ">"},
        Case{"TagInAlt", "<img src=\"https://a\" alt=\"logo><img src=x onerror=alert(1)>\">",
             "<img src=\"https://a\" alt=\"logo><img src=x onerror=alert(1)>\"" + kStyled + ">"},
        Case{"SvgInTitle", "<img title='<svg onload=alert(1)>' src=\"https://a\">",
             "<img title='<svg onload=alert(1)>' src=\"https://a\"" + kStyled + ">"},
        Case{"StyleTextInAnotherValue", "<img alt='style=\"x\"'>",
             "<img alt='style=\"x\"'" + kStyled + ">"},
        // What only looks like an image is left as it is.
        Case{"ImageInAnotherTagsValue", "<p title=\"<img src=javascript:x>\">t</p>",
             "<p title=\"<img src=javascript:x>\">t</p>"},
        Case{"ImageInComment", "<!-- <img src=javascript:x> --><img>",
             "<!-- <img src=javascript:x> --><img" + kStyled + ">"},
        Case{"ImageInRawText", "<textarea><img src=javascript:x></TextArea><img>",
             "<textarea><img src=javascript:x></TextArea><img" + kStyled + ">"},
        // An image that may not stay leaves its alt text, as text.
        Case{"DroppedImageLeavesItsAlt",
             "<p>x<img src=\"file:///a\" alt=\"a &amp; b < c &lt; d & e\">y</p>",
             "<p>xa &amp; b &lt; c &lt; d &amp; ey</p>"},
        Case{"DroppedImageWithoutAlt", "<p>x<img src=javascript:alert(1)>y</p>", "<p>xy</p>"}),
    [](const auto& info) { return std::string(info.param.name); });

// One image source and whether normalizeImageStyles should keep the tag that uses it.
struct Source {
  const char* name;
  std::string src;
  bool kept;
};

class ImageSourceTest : public ::testing::TestWithParam<Source> {};

TEST_P(ImageSourceTest, KeepsOnlyWebAndImageDataSources) {
  std::string tag = "<img src=\"" + GetParam().src + "\" alt=\"A\">";
  // Kept: the tag with its src unchanged plus the added style. Dropped: only the alt text "A".
  std::string expected =
      GetParam().kept ? "<img src=\"" + GetParam().src + "\" alt=\"A\"" + kStyled + ">" : "A";
  // Wrapping the tag in a paragraph checks that the surrounding markup survives in both outcomes.
  EXPECT_EQ(normalizeImageStyles("<p>" + tag + "</p>"), "<p>" + expected + "</p>");
}

// The scheme check ignores case ("HTTP:", "DATA:IMAGE/" are kept). Only image media types pass for
// data URLs. Relative, scheme-relative and empty sources are all dropped.
INSTANTIATE_TEST_SUITE_P(
    Sources, ImageSourceTest,
    ::testing::Values(Source{"Https", "https://example.com/a.png", true},
                      Source{"Http", "HTTP://example.com/a.png", true},
                      Source{"HttpsWithReferences", "https://a/?x=1&amp;y=&#50;", true},
                      Source{"ImageData", "data:image/png;base64,iVBORw0KGgo=", true},
                      Source{"ImageDataUpperCase", "DATA:IMAGE/gif;base64,R0lG", true},
                      Source{"Script", "javascript:alert(1)", false},
                      Source{"ScriptMixedCase", "JaVaScRiPt:alert(1)", false},
                      Source{"ScriptAfterSpaces", " \x01javascript:alert(1)", false},
                      Source{"ScriptWithTabReference", "java&#x09;script:alert(1)", false},
                      Source{"ScriptWithLetterReference", "java&#115;cript:alert(1)", false},
                      Source{"ScriptWithColonReference", "javascript&colon;alert(1)", false},
                      Source{"File", "file:///etc/passwd", false},
                      Source{"HtmlData", "data:text/html,<script>alert(1)</script>", false},
                      Source{"SvgDataAsText", "data:text/xml,<svg/>", false},
                      Source{"Relative", "a.png", false},
                      Source{"SchemeRelative", "//example.com/a.png", false},
                      Source{"Empty", "", false},
                      Source{"HttpsAfterEncodedNewLine", "&#10;https://a/b.png", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pv
