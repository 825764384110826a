/*
 * Checks the readers that turn parsed JSON into variable-data records. readModifications pulls
 * date modification chips out of a document. readDateData adds the base option and compact text
 * copies of its two documents. The option, text, toggle and link readers take only members of the
 * expected JSON type. A malformed modification sub-record falls back to its kind's default instead
 * of being dropped, while unusable chips and wrong-typed members are left out.
 */
#include "model/variables/VariableDataReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/variables/VariableDataWriter.h"
#include "support/DeepJson.h"

namespace pv::variabledata {
namespace {

Json parse(const std::string& text) { return Json::parse(text); }

// A modifications document holding one block with the given chip datas.
Json modificationsWith(const std::vector<std::string>& chipDatas) {
  // Joins chips with commas, each with the id x, so a case can pass raw data text, including bad
  // types and extreme numbers.
  std::string chips;
  for (const auto& data : chipDatas) {
    chips += (chips.empty() ? "" : ",") +
             std::string(R"({"type":"customButton","attrs":{"id":"x","data":)") + data + "}}";
  }
  return parse(R"({"type":"doc","content":[{"type":"paragraph","content":[)" + chips + "]}]}");
}

struct ModificationCase {
  const char* data;
  DateModificationType type;
  std::string title;  // the title pins every field of the sub-record
  // Set only for fixed-amount cases; left empty, the delta checks are skipped.
  std::optional<DateDelta> delta = std::nullopt;
};

TEST(ReadModifications, SubRecordsAndTheirDefaults) {
  using T = DateModificationType;
  // Each bad fixed amount (string, bool, fraction, missing or wrong-case unit, or beyond the int64
  // range) expects the default +7D add record. -3 reads as subtract 3 and 0 as subtract 0.
  // -9223372036854775807 is accepted, but the value one below it is not. For days and boundaries,
  // a wrong-case target, missing direction or non-string unit also gives the whole default record,
  // so a valid backwards direction beside Monday is lost.
  const ModificationCase cases[] = {
      {R"({"type":"shift_by_fixed_amount","unit":"days","value":-3})", T::shiftByFixedAmount, "+3D",
       DateDelta::subtract},
      {R"({"type":"shift_by_fixed_amount","unit":"hours","value":5})", T::shiftByFixedAmount, "+5H",
       DateDelta::add},
      {R"({"type":"shift_by_fixed_amount","unit":"days","value":0})", T::shiftByFixedAmount, "+0D",
       DateDelta::subtract},
      {R"({"type":"shift_by_fixed_amount","unit":"weeks","value":2.0})", T::shiftByFixedAmount,
       "+2W", DateDelta::add},
      {R"({"type":"shift_by_fixed_amount","unit":"days","value":"3"})", T::shiftByFixedAmount,
       "+7D", DateDelta::add},
      {R"({"type":"shift_by_fixed_amount","unit":"days","value":true})", T::shiftByFixedAmount,
       "+7D", DateDelta::add},
      {R"({"type":"shift_by_fixed_amount","unit":"days","value":1.5})", T::shiftByFixedAmount,
       "+7D", DateDelta::add},
      {R"({"type":"shift_by_fixed_amount","value":3})", T::shiftByFixedAmount, "+7D",
       DateDelta::add},
      {R"({"type":"shift_by_fixed_amount","unit":"Days","value":3})", T::shiftByFixedAmount, "+7D",
       DateDelta::add},
      {R"({"type":"shift_by_fixed_amount","unit":"days","value":-9223372036854775808})",
       T::shiftByFixedAmount, "+7D", DateDelta::add},
      {R"({"type":"shift_by_fixed_amount","unit":"days","value":-9223372036854775807})",
       T::shiftByFixedAmount, "+9223372036854775807D", DateDelta::subtract},
      {R"({"type":"shift_by_fixed_amount","unit":"days","value":9223372036854775808})",
       T::shiftByFixedAmount, "+7D", DateDelta::add},
      {R"({"type":"shift_by_fixed_amount","unit":"days","value":1e300})", T::shiftByFixedAmount,
       "+7D", DateDelta::add},
      {R"({"type":"shift_to_specific_day","direction":"backwards","target":"friday"})",
       T::shiftToSpecificDay, "<FRIDAY"},
      {R"({"type":"shift_to_specific_day","direction":"backwards","target":"Monday"})",
       T::shiftToSpecificDay, ">TUESDAY"},
      {R"({"type":"shift_to_specific_day","target":"monday"})", T::shiftToSpecificDay, ">TUESDAY"},
      {R"({"type":"shift_to_a_boundary","position":"start","unit":"minute"})", T::shiftToBoundary,
       "<M"},
      {R"({"type":"shift_to_a_boundary","position":"start"})", T::shiftToBoundary, ">M"},
      {R"({"type":"shift_to_a_boundary","position":"start","unit":7})", T::shiftToBoundary, ">M"},
  };
  for (const auto& c : cases) {
    auto list = readModifications(modificationsWith({c.data}));
    ASSERT_EQ(list.size(), 1u) << c.data;
    const auto& m = list[0];
    EXPECT_EQ(m.type, c.type) << c.data;
    EXPECT_EQ(modificationTitle(m), c.title) << c.data;
    // Exactly one of the three optional sub-records must be set, whatever the type.
    int present = m.shiftToSpecificDayData.has_value() + m.shiftToBoundaryyData.has_value() +
                  m.shiftToByFixedAmountData.has_value();
    EXPECT_EQ(present, 1) << c.data;
    if (c.delta) {
      ASSERT_TRUE(m.shiftToByFixedAmountData) << c.data;
      EXPECT_EQ(m.shiftToByFixedAmountData->delta, *c.delta) << c.data;
      // The sign is carried by delta, so the stored value is never negative in these cases.
      EXPECT_GE(m.shiftToByFixedAmountData->value, 0) << c.data;
    }
  }
}

TEST(ReadModifications, DocumentShape) {
  const std::string fixed = R"({"type":"shift_by_fixed_amount","unit":"days","value":1})";
  // No top-level type is needed. In the first document, only data with a known type counts and the
  // node type is not checked, so the text node carrying boundary data is read.
  const std::pair<std::string, size_t> cases[] = {
      // Chips without a known kind, or without data, are left out.
      {R"({"content":[{"content":[{"attrs":{"data":{"type":"shift_by_fixed_amount"}}},
          {"attrs":{"data":{"type":"shift"}}},{"attrs":{"data":"x"}},{"attrs":{}},{"type":"x"},
          {"type":"text","attrs":{"data":{"type":"shift_to_a_boundary"}}}]}]})",
       2},
      // A block holding no content array contributes nothing; later blocks count.
      {R"({"content":[{"list":[1]},{"content":{"a":1}},{"content":[1]},
          {"content":[{"attrs":{"data":)" +
           fixed + "}}]}]}",
       1},
      {R"({"content":[{"content":[]},"block"]})", 0},
      {R"({"content":{}})", 0},
      {R"([1])", 0},
      {R"("doc")", 0},
  };
  for (const auto& [document, count] : cases) {
    EXPECT_EQ(readModifications(parse(document)).size(), count) << document;
  }
}

TEST(ReadDateData, BaseAndDocuments) {
  // Only the exact lowercase select_date_when_copied chooses that option; any other text, type or
  // absence gives whenNoteCopied.
  const std::pair<const char*, DateBaseOption> bases[] = {
      {R"({})", DateBaseOption::whenNoteCopied},
      {R"({"base":"select_date_when_copied"})", DateBaseOption::selectDateWhenCopied},
      {R"({"base":"SELECT_DATE_WHEN_COPIED"})", DateBaseOption::whenNoteCopied},
      {R"({"base":"when_note_copied"})", DateBaseOption::whenNoteCopied},
      {R"({"base":true})", DateBaseOption::whenNoteCopied},
  };
  for (const auto& [data, base] : bases) {
    EXPECT_EQ(readDateData(parse(data)).dateBaseOption, base) << data;
  }

  // Members that are not objects read as the text {} and give no modifications.
  DateData empty = readDateData(parse(R"({"modifications":[1],"format_content":"x"})"));
  EXPECT_EQ(empty.modificationsJSONString, "{}");
  EXPECT_EQ(empty.formatContentJSONString, "{}");
  EXPECT_TRUE(empty.modifications.empty());

  Json data = {{"type", "date"},
               {"format_content", parse(defaultDateFormatContent())},
               {"modifications", modificationsWith({R"({"type":"shift_to_a_boundary"})"})}};
  DateData read = readDateData(data);
  EXPECT_EQ(parse(read.formatContentJSONString), data["format_content"]);
  EXPECT_EQ(parse(read.modificationsJSONString), data["modifications"]);
  // The stored text is compact, with no spaces.
  EXPECT_EQ(read.formatContentJSONString.find(' '), std::string::npos);
  ASSERT_EQ(read.modifications.size(), 1u);
  EXPECT_EQ(read.formatPlainText(), "YYYY-MM-DD ");
}

TEST(ReadDateData, EachReadMakesNewIds) {
  Json data = {{"modifications", modificationsWith({R"({"type":"shift_to_a_boundary"})",
                                                    R"({"type":"shift_to_a_boundary"})"})}};
  // Ids are generated on every read instead of taken from the chip id x, so two reads of the same
  // data differ.
  auto first = readDateData(data).modifications;
  auto second = readDateData(data).modifications;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0].id, first[1].id);
  EXPECT_NE(first[0].id, second[0].id);
  EXPECT_NE(first[0].id, "x");
}

TEST(ReadDateData, DeepDocumentsDoNotOverflow) {
  // The writer refuses the deep format document; the shallow chips still read.
  std::string deep = test::nestedParagraphs(10000, "{}");
  Json data = parse(R"({"format_content":)" + deep + R"(,"modifications":{"content":[)" + deep +
                    R"(,{"content":[{"attrs":{"data":{"type":"shift_to_a_boundary"}}}]}]}})");
  // Output written while the deep document is refused is captured so it does not clutter the run.
  testing::internal::CaptureStdout();
  DateData read = readDateData(data);
  testing::internal::GetCapturedStdout();
  // Too deep to write back, both texts are empty rather than {}, yet the shallow chip after the
  // deep block is still read.
  EXPECT_EQ(read.formatContentJSONString, "");
  EXPECT_EQ(read.modificationsJSONString, "");
  EXPECT_EQ(read.modifications.size(), 1u);
}

TEST(ReadOptionData, Table) {
  struct Case {
    const char* data;
    std::vector<std::string> defaultIds;
    bool multiple;
    std::vector<std::string> optionIds;
  };
  // default_ids is all or nothing: one non-string empties it. An option lacking text or with a
  // non-string id is skipped on its own, but one non-object option empties the list.
  // is_multiple_selection must be a bool.
  const Case cases[] = {
      {R"({"default_ids":["a","b"],"is_multiple_selection":true,
           "options":[{"id":"a","text":"A"},{"id":"b","text":"B"}]})",
       {"a", "b"},
       true,
       {"a", "b"}},
      {R"({"default_ids":["a",1],"options":[{"id":"a","text":"A"},{"id":"b"},
           {"id":"c","text":"C"},{"id":4,"text":"D"}]})",
       {},
       false,
       {"a", "c"}},
      {R"({"is_multiple_selection":1,"options":[{"id":"a","text":"A"},"b"]})", {}, false, {}},
      {R"({"default_ids":"a","options":{"id":"a","text":"A"}})", {}, false, {}},
      {R"({})", {}, false, {}},
  };
  for (const auto& c : cases) {
    auto record = readMultipleOptionData(parse(c.data));
    EXPECT_EQ(record.defaultIds, c.defaultIds) << c.data;
    EXPECT_EQ(record.isMultipleSelection, c.multiple) << c.data;
    std::vector<std::string> ids;
    for (const auto& option : record.options) ids.push_back(option.id);
    EXPECT_EQ(ids, c.optionIds) << c.data;
  }
  auto record = readMultipleOptionData(parse(R"({"options":[{"id":"a","text":"Ä"}]})"));
  // Non-ASCII text comes through unchanged.
  EXPECT_EQ(record.options.at(0).text, "Ä");
}

TEST(ReadOtherKinds, Table) {
  EXPECT_EQ(readSingleLineTextData(parse(R"({"default_value":"x"})")).defaultValue, "x");
  // A member of the wrong JSON type reads as absent instead of being converted.
  EXPECT_EQ(readSingleLineTextData(parse(R"({"default_value":1})")).defaultValue, std::nullopt);
  EXPECT_EQ(readMultipleLineTextData(parse(R"({"default_value":"a\nb"})")).defaultValue, "a\nb");
  EXPECT_EQ(readMultipleLineTextData(parse(R"([])")).defaultValue, std::nullopt);

  auto toggle = readToggleData(parse(R"({"default_value":true,"on_description":"on"})"));
  EXPECT_TRUE(toggle.defaultValue);
  EXPECT_EQ(toggle.onDescription, "on");
  EXPECT_EQ(toggle.offDescription, "");
  // default_value 1 is not a bool, so the toggle default stays false.
  EXPECT_FALSE(readToggleData(parse(R"({"default_value":1})")).defaultValue);

  auto link = readLinkData(parse(R"({"text":"t","url":"https://x"})"));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->text, "t");
  EXPECT_EQ(link->url, "https://x");
  // Link data needs url as a string; a missing or null url gives no record.
  EXPECT_FALSE(readLinkData(parse(R"({"text":"t"})")));
  EXPECT_FALSE(readLinkData(parse(R"({"text":"t","url":null})")));
}

}  // namespace
}  // namespace pv::variabledata
