#include "screen/input/MarkStyleValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pv {
namespace {

struct Kind {
  const char* name;
  bool (*accepts)(std::string_view);
  std::vector<std::string> good;
  std::vector<std::string> bad;
};

// Anything that would end the declaration, open a block, reach a URL or
// call a function is refused by every kind.
const std::vector<std::string> kRefusedByAll = {
    "",
    " ",
    "red;position:fixed",
    "12px;top:0",
    "bold}body{display:none",
    "url(https://example.com/x.png)",
    "var(--x)",
    "expression(alert(1))",
    "a\" onmouseover=\"x",
    "a\\;b",
    "/* */",
    "<null>",
};

TEST(MarkStyleValues, EachKindTakesOnlyValuesOfItsOwn) {
  const Kind kinds[] = {
      {"colour",
       isColourValue,
       {"#f00", "#FF0000", "#ff000080", "#f008", "red", "Transparent", "rgb(10, 20, 30)",
        "rgba(0,0,0,.5)", "hsl(120deg 50% 50% / 0.3)", "oklch(70% 0.1 200)"},
       {"#ff", "#ggg", "#12345", "red blue", "rgb(1,2,3", "rgb(url(x))", "attr(x)", "rgb(1)x",
        "calc(1px)", "12px"}},
      {"font size",
       isFontSizeValue,
       {"18px", "1.5em", "12pt", "120%", "0", ".8rem", "x-large", "Smaller", "10Q"},
       {"-5px", "18", "px", "1.2.3px", "18px 2px", "calc(10px + 2px)", "bold", "1e3px"}},
      {"font weight",
       isFontWeightValue,
       {"bold", "normal", "Lighter", "bolder", "300", "1", "1000", "550.5"},
       {"0", "1001", "-100", "700px", "heavy", "7 00"}},
      {"font family",
       isFontFamilyValue,
       {"Serif", "\"Times New Roman\", serif", "'Noto Sans CJK KR'", "Helvetica Neue,Arial",
        "맑은 고딕", "font_1.2-x"},
       {"a,,b", ",a", "a,", "\"unclosed", "'a\"", "a:b", "a(b)", "@import", "a!important", "a*b",
        "a<b"}},
  };
  for (const Kind& kind : kinds) {
    for (const std::string& value : kind.good) {
      EXPECT_TRUE(kind.accepts(value)) << kind.name << ": " << value;
    }
    for (const std::string& value : kind.bad) {
      EXPECT_FALSE(kind.accepts(value)) << kind.name << ": " << value;
    }
    for (const std::string& value : kRefusedByAll) {
      EXPECT_FALSE(kind.accepts(value)) << kind.name << ": " << value;
    }
  }
}

}  // namespace
}  // namespace pv
