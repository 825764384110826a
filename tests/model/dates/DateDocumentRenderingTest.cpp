/*
 * Checks how JSON editor documents, made of typed nodes with content arrays, text runs and
 * customButton chips, become plain text and date strings. renderPlainText runs over one table of
 * documents with its boolean flag both false and true, then over a document nested 100000 levels
 * deep. formatPreview takes its instant from the clock installed with services::setClock.
 * dateDataText applies a DateData's modifications to a base instant before rendering its format
 * document. Each test fixes the zone and locale with ScopedDateEnvironment, so the expected texts
 * don't depend on the machine.
 */
#include "model/dates/DateDocumentRendering.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "model/dates/DateTestSupport.h"
#include "model/variables/VariableDataReader.h"
#include "platform/Services.h"
#include "platform/memory/ManualClock.h"

namespace pv {
namespace {

using testing::localInstant;
using testing::ScopedDateEnvironment;

// A string that doesn't parse records a non-fatal failure and yields an empty object, so the other
// cases of a table still run.
Json parse(const char* text) {
  std::optional<Json> json = jsonread::parse(text);
  if (!json) ADD_FAILURE() << "bad JSON in test: " << text;
  return json.value_or(Json::object());
}

// One document with its expected text for each value of the flag. In the table, false ends every
// inline piece with a space, and true ends each paragraph with a line end instead, so an empty
// paragraph adds an empty line only when the flag is set.
struct RenderCase {
  const char* what;
  const char* document;
  const char* flagClear;
  const char* flagSet;
};

TEST(RenderPlainText, DocumentsWithAndWithoutLineEnds) {
  ScopedDateEnvironment env("America/New_York", "en_US.UTF-8");
  double instant = localInstant("2024-05-06 13:05:09");
  // From the table: a chip's data type must match a token name exactly, so YEAR_FULL falls back to
  // the title; a known token beats the title; a node without type renders its content but ends in
  // no line end; members of the wrong JSON type add nothing; text outside a text node is dropped;
  // and a top-level array gives the empty string.
  const RenderCase cases[] = {
      {"default format document", variabledata::defaultDateFormatContent().c_str(), "2024-05-06 ",
       "2024-05-06\n"},
      {"chip of a variable kind gives its title",
       R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"customButton",
          "attrs":{"title":"Name","data":{"type":"single_line_field"}}}]}]})",
       "Name ", "Name\n"},
      {"token in capitals is no token",
       R"({"type":"paragraph","content":[{"type":"customButton",
          "attrs":{"title":"YYYY","data":{"type":"YEAR_FULL"}}}]})",
       "YYYY ", "YYYY\n"},
      {"token wins over the title",
       R"({"type":"paragraph","content":[{"type":"customButton",
          "attrs":{"title":"Mo","data":{"type":"day_index"}}}]})",
       "6th ", "6th\n"},
      {"run ending in a space, then an ordinal",
       R"({"type":"paragraph","content":[{"type":"text","text":"Due "},
          {"type":"customButton","attrs":{"title":"Do","data":{"type":"day_index"}}}]})",
       "Due  6th ", "Due  6th\n"},
      {"a word split by a style change",
       R"({"type":"paragraph","content":[{"type":"text","text":"to"},
          {"type":"text","text":"day","marks":[{"type":"bold"}]}]})",
       "to day ", "to day\n"},
      {"two paragraphs and an empty one",
       R"({"type":"doc","content":[
          {"type":"paragraph","content":[{"type":"customButton","attrs":{"data":{"type":"year_full"}}}]},
          {"type":"paragraph"},
          {"type":"paragraph","content":[{"type":"customButton","attrs":{"data":{"type":"ampm"}}}]}]})",
       "2024 PM ", "2024\n\nPM\n"},
      {"list items and a node without type",
       R"({"type":"doc","content":[{"type":"bulletList","content":[{"type":"listItem","content":[
          {"type":"paragraph","content":[{"type":"text","text":"a"}]}]}]},
          {"content":[{"type":"text","text":"b"}]}]})",
       "a b ", "a\nb "},
      {"members of the wrong type contribute nothing",
       R"({"type":"paragraph","content":[{"type":"customButton","attrs":{"title":7,"data":"x"}},
          {"type":"customButton","attrs":[]},{"type":"text","text":5},
          {"type":"customButton","attrs":{"title":"T","data":{"type":3}}},
          {"type":"quote","content":[{"type":"text","text":"kept"}, 3]}]})",
       "T ", "T\n"},
      {"text outside a text node is ignored",
       R"({"type":"paragraph","text":"not a run","content":[{"type":"text","text":"x"}]})", "x ",
       "x\n"},
      {"not a document", "[1,2]", "", ""},
  };
  // Both flag values run against the same parsed document, and c.what names the failing case.
  for (const auto& c : cases) {
    Json document = parse(c.document);
    EXPECT_EQ(renderPlainText(document, instant, false), c.flagClear) << c.what;
    EXPECT_EQ(renderPlainText(document, instant, true), c.flagSet) << c.what;
  }
}

TEST(RenderPlainText, DeepDocumentsDoNotExhaustTheStack) {
  ScopedDateEnvironment env("UTC", "en_US.UTF-8");
  Json node = {{"type", "text"}, {"text", "x"}};
  for (int depth = 0; depth < 100000; ++depth) {
    // std::move hands the subtree built so far to the new level instead of copying it on each
    // pass.
    node = Json{{"type", "paragraph"}, {"content", Json::array({std::move(node)})}};
  }
  // The instant is unused because no chip appears. With the flag set, the x comes first and each
  // of the 100000 paragraphs adds one line end: 1 + 100000 = 100001 characters.
  std::string out = renderPlainText(node, 0, true);
  EXPECT_EQ(out.size(), 100001u);
  EXPECT_EQ(out.substr(0, 2), "x\n");
}

// formatPreview reads the ManualClock set here. The expected text shows that the pieces are joined
// with no separator and no line end across paragraphs, that the link chip adds nothing, and that
// the DD title yields to the day_alpha_full token.
TEST(FormatPreview, TokensAndTextsRunTogetherAtTheCurrentInstant) {
  ScopedDateEnvironment env("Asia/Seoul", "ko_KR.UTF-8");
  ManualClock clock;
  clock.set(localInstant("2024-05-06 13:05:09"));
  services::setClock(&clock);
  Json document = parse(R"({"type":"doc","content":[
      {"type":"paragraph","content":[{"type":"text","text":"날짜: "},
        {"type":"customButton","attrs":{"title":"DD","data":{"type":"day_alpha_full"}}},
        {"type":"customButton","attrs":{"title":"no token","data":{"type":"link"}}}]},
      {"type":"paragraph","content":[{"type":"customButton","attrs":{"data":{"type":"day_index"}}}]}]})");
  EXPECT_EQ(formatPreview(document), "날짜: 월요일6번째");
  // Puts the system clock back so later tests don't see the manual one; clock is a local, so
  // leaving it installed would point at a destroyed object.
  services::setClock(nullptr);
}

TEST(DateDataText, FormatDocumentAfterTheModifications) {
  ScopedDateEnvironment env("America/New_York", "en_US.UTF-8");
  double base = localInstant("2024-01-31 09:30:00");
  variabledata::DateData data = variabledata::readDateData(parse(R"({
      "type":"date",
      "modifications":{"type":"doc","content":[{"type":"paragraph","content":[
        {"type":"customButton","attrs":{"data":{"type":"shift_by_fixed_amount","unit":"months","value":1}}},
        {"type":"customButton","attrs":{"data":{"type":"shift_to_a_boundary","position":"end","unit":"day"}}}]}]},
      "format_content":{"type":"doc","content":[{"type":"paragraph","content":[
        {"type":"customButton","attrs":{"data":{"type":"day_alpha_full"}}},
        {"type":"text","text":","},
        {"type":"customButton","attrs":{"data":{"type":"common_format_4"}}},
        {"type":"customButton","attrs":{"data":{"type":"common_format_5"}}}]}]}})"));
  // The month is added first, which clamps the 31st to the last day of a leap February, and the
  // end of that day then gives 23:59:59. The format pieces read Thursday, the comma, Feb 29th,
  // 2024 and 23:59, each followed by a space.
  EXPECT_EQ(dateDataText(data, base), "Thursday , Feb 29th, 2024 23:59 ");

  // The defaults: seven days later as YYYY-MM-DD.
  EXPECT_EQ(dateDataText(variabledata::defaultDateData(), base), "2024-02-07 ");

  // A format string that is not JSON gives the empty text.
  variabledata::DateData broken;
  broken.formatContentJSONString = "{not json";
  EXPECT_EQ(dateDataText(broken, base), "");
}

}  // namespace
}  // namespace pv
