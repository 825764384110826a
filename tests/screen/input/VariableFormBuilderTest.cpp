#include "screen/input/VariableFormBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "model/dates/DateTestSupport.h"
#include "model/document/JsonString.h"
#include "platform/Services.h"
#include "platform/memory/ManualClock.h"
#include "support/DeepJson.h"

namespace pv {
namespace {

Json parse(const std::string& text) {
  std::optional<Json> json = jsonread::parse(text);
  if (!json) ADD_FAILURE() << "bad JSON in test: " << text;
  return json.value_or(Json::object());
}

Variable variable(const std::string& id, const std::string& type, const std::string& title,
                  const std::string& data = "{}") {
  Variable v;
  v.id = id;
  v.typeString = type;
  v.title = title;
  v.dataJSONString = data;
  return v;
}

// A chip as the editor page renders one.
std::string chip(const std::string& id, const std::string& inner = "chip") {
  return "<button class=\"custom-button\" data-id=\"" + id + "\" contenteditable=\"false\">" +
         inner + "</button>";
}

struct BuildCase {
  const char* what;
  std::string html;
  std::vector<Variable> variables;
  std::string marks;  // a content document whose chips carry the marks
  std::string expected;
};

TEST(BuildVariableFormHTML, ControlsStylesAndHostileData) {
  const std::string input = R"(<input class="pv-pill" type="text" placeholder="Name" />)";
  const BuildCase cases[] = {
      {"single-line text",
       "<p>Hi " + chip("v1") + "!</p>",
       {variable("v1", "single_line_field", "Name")},
       "",
       "<p>Hi " + input + "!</p>"},
      {"multi-line text",
       "<p>" + chip("v1") + "</p>",
       {variable("v1", "multi_line_field", "Notes")},
       "",
       R"(<p><textarea class="pv-pill" placeholder="Notes"></textarea></p>)"},
      {"options, one without text",
       chip("o"),
       {variable("o", "multiple_options", "Pick",
                 R"({"options":[{"id":"a","text":"A"},{"id":"b"},{"id":3,"text":"C"}]})")},
       "",
       R"(<select class="pv-pill"><option value="a">A</option><option value="b"></option><option value="">C</option></select>)"},
      {"option data that is not JSON",
       chip("o"),
       {variable("o", "multiple_options", "P", "{oops")},
       "",
       R"(<select class="pv-pill"></select>)"},
      {"options that are not dictionaries",
       chip("o"),
       {variable("o", "multiple_options", "P", R"({"options":[{"id":"a"},"b"]})")},
       "",
       R"(<select class="pv-pill"></select>)"},
      {"toggle, link, none and unknown kinds show their titles",
       chip("t") + chip("l") + chip("n") + chip("u"),
       {variable("t", "toggle", "Agree"), variable("l", "link", "Site"),
        variable("n", "none", "Plain"), variable("u", "sparkle", "Odd")},
       "",
       R"(<span class="pv-pill">Agree</span><span class="pv-pill">Site</span>)"
       R"(<span class="pv-pill">Plain</span><span class="pv-pill">Odd</span>)"},
      {"two chips of one variable",
       "<p>" + chip("v1", "a") + " and " + chip("v1", "b") + "</p>",
       {variable("v1", "single_line_field", "Name")},
       "",
       "<p>" + input + " and " + input + "</p>"},
      {"a chip spanning lines is replaced whole",
       "<p><button\ndata-id=\"v1\"\nclass=\"x\">line one\n<b>line</b> two</button>.</p>",
       {variable("v1", "single_line_field", "Name")},
       "",
       "<p>" + input + ".</p>"},
      {"each chip ends at its own closing tag",
       chip("v1") + "|" + chip("v2"),
       {variable("v1", "toggle", "One")},
       "",
       R"(<span class="pv-pill">One</span>|)" + chip("v2")},
      {"a variable without chips changes nothing",
       "<p>text " + chip("other") + "</p>",
       {variable("v1", "single_line_field", "Name")},
       "",
       "<p>text " + chip("other") + "</p>"},
      {"tag names are case-sensitive",
       R"(<BUTTON data-id="v1">x</BUTTON>)",
       {variable("v1", "toggle", "T")},
       "",
       R"(<BUTTON data-id="v1">x</BUTTON>)"},
      {"the id is literal text: pattern characters match only themselves",
       chip("a.b") + chip("axb") + chip("a.b2") + chip(R"(.*+?()[]{}|^$\)"),
       {variable("a.b", "toggle", "Dot"), variable(R"(.*+?()[]{}|^$\)", "toggle", "Meta")},
       "",
       R"(<span class="pv-pill">Dot</span>)" + chip("axb") + chip("a.b2") +
           R"(<span class="pv-pill">Meta</span>)"},
      {"a title with markup, quotes and template characters is text",
       chip("v1") + "|" + chip("v2"),
       {variable("v1", "single_line_field", R"(<b>"x"</b> & 'y' $1 $& \1 \)"),
        variable("v2", "toggle", R"(</span><script>alert(1)</script> $0)")},
       "",
       R"(<input class="pv-pill" type="text" placeholder="&lt;b&gt;&quot;x&quot;&lt;/b&gt; &amp; &#39;y&#39; $1 $&amp; \1 \" />|)"
       R"(<span class="pv-pill">&lt;/span&gt;&lt;script&gt;alert(1)&lt;/script&gt; $0</span>)"},
      {"option ids and texts are escaped",
       chip("o"),
       {variable("o", "multiple_options", "P",
                 R"({"options":[{"id":"\"><script>","text":"</option><b>$1"}]})")},
       "",
       R"(<select class="pv-pill"><option value="&quot;&gt;&lt;script&gt;">&lt;/option&gt;&lt;b&gt;$1</option></select>)"},
      {"bold and a text style, null colour skipped, on an input",
       chip("v1"),
       {variable("v1", "single_line_field", "Name")},
       R"({"type":"customButton","attrs":{"id":"v1"},"marks":[{"type":"bold"},
          {"type":"textStyle","attrs":{"color":"<null>","fontSize":"18px"}}]})",
       R"(<input class="pv-pill" style="font-weight:700;font-size:18px;" type="text" placeholder="Name" />)"},
      {"every mark on a title span, which is wrapped",
       chip("t"),
       {variable("t", "toggle", "T")},
       R"({"type":"customButton","attrs":{"id":"t"},"marks":[{"type":"italic"},{"type":"underline"},
          {"type":"link"},{"type":7},{"type":"textStyle"},
          {"type":"textStyle","attrs":{"fontSize":"<null>","fontWeight":"300","color":"#f00",
           "fontFamily":"Serif","other":"x"}},
          {"type":"textStyle","attrs":{"fontFamily":"<null>","color":1}}]})",
       R"(<span style="font-style:italic;text-decoration:underline;)"
       R"(font-weight:300;color:#f00;font-family:Serif;"><span class="pv-pill">T</span></span>)"},
      {"a mark value of another kind is left out",
       chip("s"),
       {variable("s", "multiple_options", "P", R"({"options":[]})")},
       R"j({"type":"customButton","attrs":{"id":"s"},"marks":[
          {"type":"textStyle","attrs":{"color":"red\" onmouseover=\"alert(1)",
           "fontSize":"12px;position:fixed;top:0;left:0;width:100%;height:100%",
           "fontWeight":"700;opacity:0",
           "fontFamily":"x;background:url(https://example.com/t.png)"}},
          {"type":"textStyle","attrs":{"color":"url(https://example.com/t.png)",
           "fontFamily":"a}b{c"}}]})j",
       R"(<select class="pv-pill"></select>)"},
      {"values of their own kind, quoted family names escaped",
       chip("s"),
       {variable("s", "toggle", "T")},
       R"j({"type":"customButton","attrs":{"id":"s"},"marks":[
          {"type":"textStyle","attrs":{"color":"rgba(0, 0, 0, .5)","fontSize":"1.5em",
           "fontWeight":"bold","fontFamily":"\"Times New Roman\", serif"}}]})j",
       R"(<span style="font-size:1.5em;font-weight:bold;color:rgba(0, 0, 0, .5);)"
       R"(font-family:&quot;Times New Roman&quot;, serif;"><span class="pv-pill">T</span></span>)"},
      {"the default option is the one chosen",
       chip("o"),
       {variable("o", "multiple_options", "Size",
                 R"({"default_ids":["m"],"options":[{"id":"s","text":"Small"},)"
                 R"({"id":"m","text":"Medium"},{"id":"l","text":"Large"}]})")},
       "",
       R"(<select class="pv-pill"><option value="s">Small</option>)"
       R"(<option value="m" selected>Medium</option><option value="l">Large</option></select>)"},
      {"of several defaults the first option is chosen; unknown or odd ones choose none",
       chip("o") + chip("p") + chip("q"),
       {variable(
            "o", "multiple_options", "A",
            R"({"default_ids":["l","s"],"options":[{"id":"s","text":"S"},{"id":"l","text":"L"}]})"),
        variable("p", "multiple_options", "B",
                 R"({"default_ids":["x"],"options":[{"id":"s","text":"S"}]})"),
        variable("q", "multiple_options", "C",
                 R"({"default_ids":["s",1],"options":[{"id":"s","text":"S"}]})")},
       "",
       R"(<select class="pv-pill"><option value="s" selected>S</option><option value="l">L</option></select>)"
       R"(<select class="pv-pill"><option value="s">S</option></select>)"
       R"(<select class="pv-pill"><option value="s">S</option></select>)"},
      {"of two variables named in one tag the first in the list takes it",
       R"(<button data-id="b" data-id="a">x</button>)",
       {variable("a", "toggle", "A"), variable("b", "toggle", "B")},
       "",
       R"(<span class="pv-pill">A</span>)"},
      {"a later variable of the same id takes the chips of one that renders nothing",
       chip("d") + chip("d"),
       {variable("d", "date", "Due", "not json"), variable("d", "toggle", "T"),
        variable("d", "toggle", "Third")},
       "",
       R"(<span class="pv-pill">T</span><span class="pv-pill">T</span>)"},
  };
  for (const auto& c : cases) {
    std::vector<Variable> variables = c.variables;
    ButtonMarks marks = c.marks.empty() ? ButtonMarks{} : collectButtonMarks(parse(c.marks));
    EXPECT_EQ(buildVariableFormHTML(c.html, variables, marks), c.expected) << c.what;
  }
}

TEST(BuildVariableFormHTML, DateIsComputedNowWhateverItsBase) {
  testing::ScopedDateEnvironment env("Asia/Seoul", "en_US.UTF-8");
  ManualClock clock(testing::localInstant("2024-05-06 13:05:09"));
  services::setClock(&clock);

  Variable cached = variable("d1", "date", "Due");
  cached.dateData = variabledata::defaultDateData();  // seven days on, YYYY-MM-DD
  cached.dateData->dateBaseOption = DateBaseOption::selectDateWhenCopied;
  // The same data only as JSON: decoded on the way.
  Variable stored = variable("d2", "date", "Due");
  stored.dataJSONString = *jsonString(cached.variableDictionary()["data"]);
  Variable broken = variable("d3", "date", "Due", "not json");
  std::vector<Variable> variables{cached, stored, broken};
  // The date text is the format document as plain text, whose leaves each end
  // in a space.

  std::string html = buildVariableFormHTML(chip("d1") + chip("d2") + chip("d3"), variables, {});
  EXPECT_EQ(html, R"(<span class="pv-pill pv-date">2024-05-13 </span>)"
                  R"(<span class="pv-pill pv-date">2024-05-13 </span>)" +
                      chip("d3"));
  EXPECT_TRUE(variables[1].dateData.has_value());

  clock.advance(86400);
  EXPECT_EQ(buildVariableFormHTML(chip("d1"), variables, {}),
            R"(<span class="pv-pill pv-date">2024-05-14 </span>)");
  services::setClock(nullptr);
}

TEST(BuildVariableFormHTML, LongTitlesAndManyUnclosedChips) {
  std::string longTitle(100000, 'x');
  longTitle += "<$1>";
  std::vector<Variable> variables{variable("v1", "single_line_field", longTitle),
                                  variable("v2", "toggle", longTitle)};
  std::string html = "<p>" + chip("v1", longTitle) + "</p>\n<p>" + chip("v2", longTitle) + "</p>";
  std::string out = buildVariableFormHTML(html, variables, {});
  std::string escaped = std::string(100000, 'x') + "&lt;$1&gt;";
  EXPECT_EQ(out, "<p><input class=\"pv-pill\" type=\"text\" placeholder=\"" + escaped +
                     "\" /></p>\n<p><span class=\"pv-pill\">" + escaped + "</span></p>");

  // Chips never closed cost one scan, not one per chip.
  std::string unclosed;
  for (int i = 0; i < 20000; ++i) unclosed += R"(<button data-id="v1">x)";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(buildVariableFormHTML(unclosed, variables, {}), unclosed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(BuildVariableFormHTML, EveryChipOfThousandsOfVariablesGetsItsOwnControl) {
  std::vector<Variable> variables;
  std::string html;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    std::string id = "V-" + std::to_string(i);
    variables.push_back(variable(id, "toggle", "T" + std::to_string(i)));
    // Every other chip twice; the last variables have none.
    if (i < 2900) {
      html += "<p>" + chip(id) + (i % 2 ? chip(id) : "") + "</p>";
      std::string control = "<span class=\"pv-pill\">T" + std::to_string(i) + "</span>";
      expected += "<p>" + control + (i % 2 ? control : "") + "</p>";
    }
  }
  html += chip("unknown");
  expected += chip("unknown");
  EXPECT_EQ(buildVariableFormHTML(html, variables, {}), expected);
}

TEST(CollectButtonMarks, LastChipWinsAndOddNodesAreSkipped) {
  Json document = parse(R"({"type":"doc","content":[
    {"type":"paragraph","content":[
      {"type":"customButton","attrs":{"id":"a"},"marks":[{"type":"bold"}]},
      {"type":"customButton","attrs":{"id":"b"}},
      {"type":"customButton","attrs":{"id":"c"},"marks":[{"type":"bold"},"italic"]},
      {"type":"customButton","attrs":{"id":7},"marks":[{"type":"bold"}]},
      {"type":"customButton","attrs":"d","marks":[{"type":"bold"}]},
      {"type":"text","attrs":{"id":"e"},"marks":[{"type":"bold"}]}]},
    [{"type":"customButton","attrs":{"id":"f"},"marks":[{"type":"underline"}]}],
    {"type":"customButton","attrs":{"id":"a"},"marks":[{"type":"italic"}],
     "content":[{"type":"customButton","attrs":{"id":"a"},"marks":[{"type":"underline"}]}]}]})");
  ButtonMarks marks = collectButtonMarks(document);
  ButtonMarks expected{
      {"a", {parse(R"({"type":"underline"})")}},
      {"b", {}},
      {"c", {}},
      {"f", {parse(R"({"type":"underline"})")}},
  };
  EXPECT_EQ(marks, expected);

  EXPECT_TRUE(collectButtonMarks(Json("text")).empty());
  EXPECT_TRUE(collectButtonMarks(Json(3)).empty());

  std::optional<Json> deep = jsonread::parse(test::nestedParagraphs(
      10000, R"({"type":"customButton","attrs":{"id":"deep"},"marks":[{"type":"bold"}]})"));
  ASSERT_TRUE(deep);
  EXPECT_EQ(collectButtonMarks(*deep).at("deep").size(), 1u);
}

}  // namespace
}  // namespace pv
