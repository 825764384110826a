/*
 * Checks the writers that turn date modifications and variable data into JSON, and that the
 * readers accept their output. A modification has a short title, a chip node whose data folds the
 * fixed-amount sign into value, and a flat dictionary that keeps delta and a non-negative value
 * apart. dateDataDictionary puts base, format and a one-paragraph modifications document together.
 * defaultDateData supplies a +7D modification whose modifications text stays empty until
 * refreshJSONStrings runs.
 */
#include "model/variables/VariableDataWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

#include "model/variables/VariableDataReader.h"

namespace pv::variabledata {
namespace {

// Starts from newModification for a fresh id, then replaces its default sub-record.
DateModification fixedAmount(DateUnit unit, DateDelta delta, int64_t value) {
  DateModification m = newModification(DateModificationType::shiftByFixedAmount);
  m.shiftToByFixedAmountData = DateShiftToByFixedAmountData{unit, delta, value};
  return m;
}

TEST(ModificationTitle, Table) {
  DateModification forwardsMonday = newModification(DateModificationType::shiftToSpecificDay);
  forwardsMonday.shiftToSpecificDayData->dayOption = DayOption::monday;
  DateModification startMinute = newModification(DateModificationType::shiftToBoundary);
  startMinute.shiftToBoundaryyData = {DatePosition::start, DateUnit::minute};
  DateModification missing;
  missing.type = DateModificationType::shiftToBoundary;
  // A boundary type carrying only fixed-amount data; with its own sub-record absent, its title is
  // empty.
  missing.shiftToByFixedAmountData = DateShiftToByFixedAmountData{};

  // Defaults from newModification read >TUESDAY, >M and +7D. With the int64 minimum and add, the
  // title shows the magnitude 9223372036854775808, one past the int64 maximum.
  const std::pair<DateModification, std::string> cases[] = {
      {forwardsMonday, ">MONDAY"},
      {newModification(DateModificationType::shiftToSpecificDay), ">TUESDAY"},
      {startMinute, "<M"},
      {newModification(DateModificationType::shiftToBoundary), ">M"},
      {newModification(DateModificationType::shiftByFixedAmount), "+7D"},
      {fixedAmount(DateUnit::day, DateDelta::subtract, 3), "+3D"},
      {fixedAmount(DateUnit::quarters, DateDelta::add, 12), "+12Q"},
      {fixedAmount(DateUnit::seconds, DateDelta::add, std::numeric_limits<int64_t>::min()),
       "+9223372036854775808S"},
      {missing, ""},
  };
  for (const auto& [modification, title] : cases) EXPECT_EQ(modificationTitle(modification), title);
}

TEST(ModificationNode, ChipRoundTrips) {
  DateModification backwards = newModification(DateModificationType::shiftToSpecificDay);
  backwards.shiftToSpecificDayData = {DateDirection::backwards, DayOption::sunday};
  const DateModification modifications[] = {
      fixedAmount(DateUnit::days, DateDelta::subtract, 3),
      fixedAmount(DateUnit::months, DateDelta::add, 2),
      backwards,
      newModification(DateModificationType::shiftToBoundary),
  };
  for (const auto& m : modifications) {
    Json node = modificationNode(m);
    EXPECT_EQ(node["type"], "customButton");
    EXPECT_EQ(node["attrs"]["class"], "custom-button");
    EXPECT_EQ(node["attrs"]["title"], modificationTitle(m));
    // Each node gets an id of its own, different from the modification's.
    EXPECT_NE(node["attrs"]["id"], m.id);
    // Wrapped in the two content levels that readModifications walks.
    Json document = {{"content", {{{"content", {node}}}}}};
    auto back = readModifications(document);
    ASSERT_EQ(back.size(), 1u);
    Json expected = modificationDictionary(m), actual = modificationDictionary(back[0]);
    // Ids are removed before comparing, since reading generates new ones.
    expected.erase("id");
    actual.erase("id");
    EXPECT_EQ(actual, expected);
  }
  // Subtract 3 is written into node data as value -3.
  EXPECT_EQ(modificationNode(fixedAmount(DateUnit::days, DateDelta::subtract, 3))["attrs"]["data"],
            Json::parse(R"({"type":"shift_by_fixed_amount","unit":"days","value":-3})"));
}

TEST(ModificationNode, AbsentSubRecordWritesOnlyTheKind) {
  DateModification m;
  m.type = DateModificationType::shiftToSpecificDay;
  // With no sub-record, data holds only the type and the title is empty.
  EXPECT_EQ(modificationNode(m)["attrs"]["data"],
            Json::parse(R"({"type":"shift_to_specific_day"})"));
  EXPECT_EQ(modificationNode(m)["attrs"]["title"], "");
}

TEST(ModificationDictionary, FlatForms) {
  DateModification day = newModification(DateModificationType::shiftToSpecificDay);
  EXPECT_EQ(modificationDictionary(day),
            Json::parse(R"({"id":")" + day.id +
                        R"(","type":"shift_to_specific_day","title":">TUESDAY",
                            "shiftToSpecificDayData":{"direction":"forwards","day":"tuesday"}})"));
  DateModification boundary = newModification(DateModificationType::shiftToBoundary);
  // The default boundary record is the end of a month.
  EXPECT_EQ(modificationDictionary(boundary)["shiftToBoundaryyData"],
            Json::parse(R"({"position":"end","date":"month"})"));
  // The flat form keeps value 4 positive and names the delta, unlike node data.
  EXPECT_EQ(modificationDictionary(
                fixedAmount(DateUnit::hours, DateDelta::subtract, 4))["shiftToByFixedAmountData"],
            Json::parse(R"({"dateUnit":"hours","delta":"subtract","value":4})"));
}

TEST(DataDictionaries, KindsRoundTrip) {
  // An absent default value writes an empty object, not a null member.
  EXPECT_EQ(textDataDictionary(std::nullopt), Json::object());
  EXPECT_EQ(textDataDictionary("x"), Json::parse(R"({"default_value":"x"})"));

  MultipleOptionData options{{"b"}, true, {{"a", "A"}, {"b", "B"}}};
  Json optionJson = optionDataDictionary(options);
  EXPECT_EQ(optionJson, Json::parse(R"({"default_ids":["b"],"is_multiple_selection":true,
      "options":[{"id":"a","text":"A"},{"id":"b","text":"B"}]})"));
  // Reading the written options and writing them again gives the same JSON.
  EXPECT_EQ(optionDataDictionary(readMultipleOptionData(optionJson)), optionJson);

  ToggleData toggle{true, "yes", "no"};
  EXPECT_EQ(toggleDataDictionary(readToggleData(toggleDataDictionary(toggle))),
            toggleDataDictionary(toggle));
  EXPECT_EQ(linkDataDictionary("t", "u"), Json::parse(R"({"text":"t","url":"u"})"));
}

TEST(DateDataDictionary, ShapeAndRoundTrip) {
  DateData data = defaultDateData();
  data.dateBaseOption = DateBaseOption::selectDateWhenCopied;
  data.modifications.push_back(newModification(DateModificationType::shiftToBoundary));
  Json dictionary =
      dateDataDictionary(data.formatContentJSONString, data.modifications, data.dateBaseOption);
  EXPECT_EQ(dictionary["base"], "select_date_when_copied");
  EXPECT_EQ(dictionary["format_content"], Json::parse(defaultDateFormatContent()));
  const Json& document = dictionary["modifications"];
  EXPECT_EQ(document["type"], "doc");
  // Every chip sits in one paragraph with no attrs: the default +7D, then the pushed boundary, in
  // that order.
  ASSERT_EQ(document["content"].size(), 1u);
  EXPECT_EQ(document["content"][0]["type"], "paragraph");
  EXPECT_FALSE(document["content"][0].contains("attrs"));
  EXPECT_EQ(document["content"][0]["content"].size(), 2u);

  DateData back = readDateData(dictionary);
  EXPECT_EQ(back.dateBaseOption, DateBaseOption::selectDateWhenCopied);
  ASSERT_EQ(back.modifications.size(), 2u);
  EXPECT_EQ(modificationTitle(back.modifications[0]), "+7D");
  EXPECT_EQ(modificationTitle(back.modifications[1]), ">M");

  // Format text that does not parse, or parses to something other than an object, is written as
  // {}.
  EXPECT_EQ(dateDataDictionary("not json", {}, DateBaseOption::whenNoteCopied)["format_content"],
            Json::object());
  EXPECT_EQ(dateDataDictionary("[1]", {}, DateBaseOption::whenNoteCopied)["format_content"],
            Json::object());
}

TEST(DefaultDateData, Values) {
  Json format = Json::parse(defaultDateFormatContent());
  EXPECT_EQ(defaultDateFormatContent().find(' '), std::string::npos);
  EXPECT_EQ(format, Json::parse(R"({"type":"doc","content":[{"type":"paragraph","content":[
      {"type":"customButton","attrs":{"id":"89d2f08e-d103-42a6-bc54-ec62a5312ec7",
       "title":"YYYY-MM-DD","class":"custom-button","data":{"type":"common_format_1"}}}]}]})"));

  DateData data = defaultDateData();
  EXPECT_EQ(data.formatContentJSONString, defaultDateFormatContent());
  // The modifications text is empty even though the list holds one entry; refreshJSONStrings fills
  // it.
  EXPECT_EQ(data.modificationsJSONString, "");
  EXPECT_EQ(data.dateBaseOption, DateBaseOption::whenNoteCopied);
  ASSERT_EQ(data.modifications.size(), 1u);
  EXPECT_EQ(modificationTitle(data.modifications[0]), "+7D");
  EXPECT_EQ(data.modifications[0].shiftToByFixedAmountData->delta, DateDelta::add);
  EXPECT_EQ(data.modifications[0].id.size(), 36u);
  // Each call makes a new 36-character id.
  EXPECT_NE(defaultDateData().modifications[0].id, data.modifications[0].id);
  EXPECT_EQ(data.formatPlainText(), "YYYY-MM-DD ");
}

TEST(DateDataRecord, DictionariesAndRefresh) {
  DateData data;
  data.modificationsJSONString = "nope";
  data.formatContentJSONString = "[]";
  // Stored text that cannot be parsed, or is not an object, reads as {} and gives empty plain
  // text.
  EXPECT_EQ(data.modificationsDictionary(), Json::object());
  EXPECT_EQ(data.formatContentDictionary(), Json::object());
  EXPECT_EQ(data.formatPlainText(), "");

  data = defaultDateData();
  // Writes both texts from the current record, so the modifications dictionary reads back the
  // default +7D.
  data.refreshJSONStrings();
  EXPECT_EQ(data.formatContentDictionary(), Json::parse(defaultDateFormatContent()));
  auto modifications = readModifications(data.modificationsDictionary());
  ASSERT_EQ(modifications.size(), 1u);
  EXPECT_EQ(modificationTitle(modifications[0]), "+7D");
  EXPECT_EQ(data.modificationsJSONString.find(' '), std::string::npos);
}

}  // namespace
}  // namespace pv::variabledata
