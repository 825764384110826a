/*
 * Tests the string vocabularies of the variable model: each enumeration's raw strings, parsing
 * them back, the allCases lists, the plural and singular date unit sublists and the DateFormat
 * token variant. expectVocabulary is the shared checker. It walks an expected list in step with
 * VocabularyTraits<E>::kEntries, so each call fixes both the strings and their declaration order.
 * The DateFormat test tags each token with the variant alternative it must parse into. It then
 * counts tokens per alternative to cross-check the allCases size of each group. Parsing must be
 * exact: changed case, added whitespace, truncation or extra letters give no value.
 */
#include "model/variables/VariableVocabularies.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace pv {
namespace {

// Checks the raw values of a vocabulary against the expected list in
// declaration order, both directions, and that near misses give no value.
template <class E>
void expectVocabulary(const std::vector<std::pair<E, std::string>>& expected) {
  // kEntries is walked by index in declaration order, so swapping two enumerators fails at the
  // first check below even when every string still round-trips.
  const auto& entries = VocabularyTraits<E>::kEntries;
  // ASSERT rather than EXPECT, because on a size mismatch entries[i] below could index past the
  // end of kEntries.
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [value, text] = expected[i];
    EXPECT_EQ(entries[i].first, value) << text << " is declared at " << i;
    EXPECT_EQ(rawValue(value), text);
    EXPECT_EQ(fromRawValue<E>(text), value) << text;
    std::string upper = text;
    // Casting through unsigned char keeps std::toupper defined for every byte value; "date"
    // becomes "DATE".
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string capitalised = text;
    // Only the first letter changes, so "date" becomes "Date", a miss that differs from the entry
    // by case alone.
    capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
    // Seven near misses per entry; for "day" they are "DAY", "Day", " day", "day ", "day\n", "da"
    // and "dayx".
    for (const std::string& miss : {upper, capitalised, " " + text, text + " ", text + "\n",
                                    text.substr(0, text.size() - 1), text + "x"}) {
      // "day" + "s" is another unit; every other near miss is no value.
      bool isOtherValue = false;
      // Linear scan over the expected strings. In the DateUnit list, truncating "hours" yields
      // "hour", a declared string, so that miss must parse, just not to the same value.
      for (const auto& other : expected) isOtherValue = isOtherValue || other.second == miss;
      if (isOtherValue) {
        // An empty optional also compares unequal to value, so this check passes whether the miss
        // parses to another case or to nothing.
        EXPECT_NE(fromRawValue<E>(miss), value) << '"' << miss << '"';
      } else {
        EXPECT_FALSE(fromRawValue<E>(miss).has_value()) << '"' << miss << '"';
      }
    }
  }
  // Checked once per vocabulary, outside the entry loop.
  EXPECT_FALSE(fromRawValue<E>("").has_value());
  // Inserting into std::unordered_set needs std::hash<E>. Equal sizes mean no two rows name the
  // same enumerator, so a duplicated row cannot hide a missing case.
  std::unordered_set<E> distinct;
  for (const auto& [value, text] : expected) distinct.insert(value);
  EXPECT_EQ(distinct.size(), expected.size());
}

TEST(VariableVocabularies, RawValuesInDeclarationOrder) {
  // Raw strings need not match case names: singleLineText is "single_line_field" and
  // shiftToBoundary is "shift_to_a_boundary". The DateUnit list gives all eight plurals before the
  // eight singulars, which the sublist test relies on.
  expectVocabulary<VariableType>({{VariableType::singleLineText, "single_line_field"},
                                  {VariableType::multipleLineText, "multi_line_field"},
                                  {VariableType::multipleOptions, "multiple_options"},
                                  {VariableType::date, "date"},
                                  {VariableType::toggle, "toggle"},
                                  {VariableType::link, "link"},
                                  {VariableType::none, "none"}});
  expectVocabulary<DateModificationType>(
      {{DateModificationType::shiftToSpecificDay, "shift_to_specific_day"},
       {DateModificationType::shiftToBoundary, "shift_to_a_boundary"},
       {DateModificationType::shiftByFixedAmount, "shift_by_fixed_amount"}});
  expectVocabulary<DatePosition>({{DatePosition::start, "start"}, {DatePosition::end, "end"}});
  expectVocabulary<DateDelta>({{DateDelta::add, "add"}, {DateDelta::subtract, "subtract"}});
  expectVocabulary<DateDirection>(
      {{DateDirection::forwards, "forwards"}, {DateDirection::backwards, "backwards"}});
  expectVocabulary<DateBaseOption>(
      {{DateBaseOption::whenNoteCopied, "when_note_copied"},
       {DateBaseOption::selectDateWhenCopied, "select_date_when_copied"}});
  expectVocabulary<DateUnit>({{DateUnit::years, "years"},
                              {DateUnit::quarters, "quarters"},
                              {DateUnit::months, "months"},
                              {DateUnit::weeks, "weeks"},
                              {DateUnit::days, "days"},
                              {DateUnit::hours, "hours"},
                              {DateUnit::minutes, "minutes"},
                              {DateUnit::seconds, "seconds"},
                              {DateUnit::year, "year"},
                              {DateUnit::quarter, "quarter"},
                              {DateUnit::month, "month"},
                              {DateUnit::week, "week"},
                              {DateUnit::day, "day"},
                              {DateUnit::hour, "hour"},
                              {DateUnit::minute, "minute"},
                              {DateUnit::second, "second"}});
  expectVocabulary<DayOption>({{DayOption::monday, "monday"},
                               {DayOption::tuesday, "tuesday"},
                               {DayOption::wednesday, "wednesday"},
                               {DayOption::thursday, "thursday"},
                               {DayOption::friday, "friday"},
                               {DayOption::saturday, "saturday"},
                               {DayOption::sunday, "sunday"}});
}

// True only when allCases<E>() is a valid expression, so the static_asserts below can check at
// compile time which vocabularies offer a case list.
template <class E>
concept OffersAllCases = requires {
  allCases<E>();
};

TEST(VariableVocabularies, AllCasesListsAndUnitSublists) {
  EXPECT_EQ(allCases<DatePosition>().size(), 2u);
  EXPECT_EQ(allCases<DateDelta>()[1], DateDelta::subtract);
  EXPECT_EQ(allCases<DateDirection>()[0], DateDirection::forwards);
  EXPECT_EQ(allCases<DateBaseOption>()[0], DateBaseOption::whenNoteCopied);

  auto days = allCases<DayOption>();
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days.front(), DayOption::monday);
  EXPECT_EQ(days.back(), DayOption::sunday);

  // allCases returns the cases in declaration order, the same order expectVocabulary checked
  // above.
  auto units = allCases<DateUnit>();
  ASSERT_EQ(units.size(), 16u);
  // Index 3 is the fourth plural, weeks, and 11 = 3 + 8 is its singular, matching the
  // plural-then-singular layout.
  EXPECT_EQ(units[3], DateUnit::weeks);
  EXPECT_EQ(units[11], DateUnit::week);
  EXPECT_NE(fromRawValue<DateUnit>("days"), fromRawValue<DateUnit>("day"));

  auto plural = pluralDateUnits();
  auto singular = singularDateUnits();
  ASSERT_EQ(plural.size(), 8u);
  ASSERT_EQ(singular.size(), 8u);
  // plural[i] and singular[i] name the same unit; for i = 4 the pair is "days" and "day".
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(plural[i], units[i]);
    EXPECT_EQ(singular[i], units[i + 8]);
    // Each singular unit is its plural without the final "s".
    EXPECT_EQ(std::string(rawValue(plural[i])), std::string(rawValue(singular[i])) + "s");
  }

  // VariableType and DateModificationType have raw values but no allCases. DateFormat::Time, one
  // group inside the format variant, does have allCases.
  static_assert(!OffersAllCases<VariableType>);
  static_assert(!OffersAllCases<DateModificationType>);
  static_assert(OffersAllCases<DateFormat::Time>);
}

// Pairs a raw format token with the std::variant alternative index it must parse into.
struct TokenCase {
  const char* text;
  size_t group;  // alternative index: common, year, month, day, time
};

TEST(VariableVocabularies, DateFormatTokensFromEveryGroup) {
  const TokenCase cases[] = {
      {"common_format_1", 0},
      {"common_format_2", 0},
      {"common_format_3", 0},
      {"common_format_4", 0},
      {"common_format_5", 0},
      {"common_format_6", 0},
      {"year_full", 1},
      {"year_short", 1},
      {"month_alpha_full", 2},
      {"month_alpha_short", 2},
      {"month_leading_zero", 2},
      {"month_no_leading_zero", 2},
      {"month_index", 2},
      {"day_alpha_full", 3},
      {"day_alpha_short", 3},
      {"day_leading_zero", 3},
      {"day_no_leading_zero", 3},
      {"day_index", 3},
      {"hour_24_leading_zero", 4},
      {"hour_24_no_leading_zero", 4},
      {"hour_12_leading_zero", 4},
      {"hour_12_no_leading_zero", 4},
      {"minute_leading_zero", 4},
      {"minute_no_leading_zero", 4},
      {"second_leading_zero", 4},
      {"second_no_leading_zero", 4},
      {"ampm", 4},
  };
  // Counts the listed tokens per group. Each group's allCases size must match its count, so a
  // token added to a group without a row here fails one of the five checks after the loop.
  size_t groupSizes[5] = {};
  for (const auto& c : cases) {
    auto token = dateFormatFromRawValue(c.text);
    ASSERT_TRUE(token.has_value()) << c.text;
    EXPECT_EQ(token->value.index(), c.group) << c.text;
    EXPECT_EQ(rawValue(*token), c.text);
    ++groupSizes[c.group];
  }
  EXPECT_EQ(allCases<DateFormat::Common>().size(), groupSizes[0]);
  EXPECT_EQ(allCases<DateFormat::Year>().size(), groupSizes[1]);
  EXPECT_EQ(allCases<DateFormat::Month>().size(), groupSizes[2]);
  EXPECT_EQ(allCases<DateFormat::Day>().size(), groupSizes[3]);
  EXPECT_EQ(allCases<DateFormat::Time>().size(), groupSizes[4]);

  auto ampm = dateFormatFromRawValue("ampm");
  ASSERT_TRUE(ampm);
  EXPECT_EQ(std::get<DateFormat::Time>(ampm->value), DateFormat::Time::ampm);
  // rawValue also accepts a DateFormat built directly from one group's enumerator.
  EXPECT_EQ(rawValue(DateFormat{DateFormat::Year::year_short}), "year_short");

  // Group names alone ("year", "day"), a date pattern, a changed case and a number past the last
  // common format give no token. "day" is a DateUnit string but not a format token.
  for (const char* miss : {"", "YYYY-MM-DD", "AMPM", "Common_format_1", "common_format_7", "year",
                           "day", " ampm", "date"}) {
    EXPECT_FALSE(dateFormatFromRawValue(miss).has_value()) << '"' << miss << '"';
  }
}

}  // namespace
}  // namespace pv
