#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "model/text/Vocabulary.h"

// The closed vocabularies that name variables and the pieces of a date
// variable. Their raw values are the texts that stand in stored and exchanged
// data, written by the web application; they are read and written unchanged.
//

namespace pv {

enum class VariableType {
  singleLineText,
  multipleLineText,
  multipleOptions,
  date,
  toggle,
  link,
  none,
};

enum class DateModificationType {
  shiftToSpecificDay,
  shiftToBoundary,
  shiftByFixedAmount,
};

enum class DatePosition { start, end };
enum class DateDelta { add, subtract };
enum class DateDirection { forwards, backwards };
enum class DateBaseOption { whenNoteCopied, selectDateWhenCopied };

enum class DateUnit {
  years,
  quarters,
  months,
  weeks,
  days,
  hours,
  minutes,
  seconds,
  year,
  quarter,
  month,
  week,
  day,
  hour,
  minute,
  second,
};

enum class DayOption { monday, tuesday, wednesday, thursday, friday, saturday, sunday };

// One token of a date format: a value of one of five groups. The case names
// of the groups are their raw values.
struct DateFormat {
  enum class Common {
    common_format_1,
    common_format_2,
    common_format_3,
    common_format_4,
    common_format_5,
    common_format_6,
  };
  enum class Year { year_full, year_short };
  enum class Month {
    month_alpha_full,
    month_alpha_short,
    month_leading_zero,
    month_no_leading_zero,
    month_index,
  };
  enum class Day {
    day_alpha_full,
    day_alpha_short,
    day_leading_zero,
    day_no_leading_zero,
    day_index,
  };
  enum class Time {
    hour_24_leading_zero,
    hour_24_no_leading_zero,
    hour_12_leading_zero,
    hour_12_no_leading_zero,
    minute_leading_zero,
    minute_no_leading_zero,
    second_leading_zero,
    second_no_leading_zero,
    ampm,
  };

  // Alternatives in the order common, year, month, day, time.
  using Value = std::variant<Common, Year, Month, Day, Time>;
  Value value;
};

PV_VOCABULARY(VariableType, false, {VariableType::singleLineText, "single_line_field"},
              {VariableType::multipleLineText, "multi_line_field"},
              {VariableType::multipleOptions, "multiple_options"}, {VariableType::date, "date"},
              {VariableType::toggle, "toggle"}, {VariableType::link, "link"},
              {VariableType::none, "none"});

PV_VOCABULARY(DateModificationType, false,
              {DateModificationType::shiftToSpecificDay, "shift_to_specific_day"},
              {DateModificationType::shiftToBoundary, "shift_to_a_boundary"},
              {DateModificationType::shiftByFixedAmount, "shift_by_fixed_amount"});

PV_VOCABULARY(DatePosition, true, {DatePosition::start, "start"}, {DatePosition::end, "end"});
PV_VOCABULARY(DateDelta, true, {DateDelta::add, "add"}, {DateDelta::subtract, "subtract"});
PV_VOCABULARY(DateDirection, true, {DateDirection::forwards, "forwards"},
              {DateDirection::backwards, "backwards"});
PV_VOCABULARY(DateBaseOption, true, {DateBaseOption::whenNoteCopied, "when_note_copied"},
              {DateBaseOption::selectDateWhenCopied, "select_date_when_copied"});

PV_VOCABULARY(DateUnit, true, {DateUnit::years, "years"}, {DateUnit::quarters, "quarters"},
              {DateUnit::months, "months"}, {DateUnit::weeks, "weeks"}, {DateUnit::days, "days"},
              {DateUnit::hours, "hours"}, {DateUnit::minutes, "minutes"},
              {DateUnit::seconds, "seconds"}, {DateUnit::year, "year"},
              {DateUnit::quarter, "quarter"}, {DateUnit::month, "month"}, {DateUnit::week, "week"},
              {DateUnit::day, "day"}, {DateUnit::hour, "hour"}, {DateUnit::minute, "minute"},
              {DateUnit::second, "second"});

PV_VOCABULARY(DayOption, true, {DayOption::monday, "monday"}, {DayOption::tuesday, "tuesday"},
              {DayOption::wednesday, "wednesday"}, {DayOption::thursday, "thursday"},
              {DayOption::friday, "friday"}, {DayOption::saturday, "saturday"},
              {DayOption::sunday, "sunday"});

PV_VOCABULARY(DateFormat::Common, true, {DateFormat::Common::common_format_1, "common_format_1"},
              {DateFormat::Common::common_format_2, "common_format_2"},
              {DateFormat::Common::common_format_3, "common_format_3"},
              {DateFormat::Common::common_format_4, "common_format_4"},
              {DateFormat::Common::common_format_5, "common_format_5"},
              {DateFormat::Common::common_format_6, "common_format_6"});

PV_VOCABULARY(DateFormat::Year, true, {DateFormat::Year::year_full, "year_full"},
              {DateFormat::Year::year_short, "year_short"});

PV_VOCABULARY(DateFormat::Month, true, {DateFormat::Month::month_alpha_full, "month_alpha_full"},
              {DateFormat::Month::month_alpha_short, "month_alpha_short"},
              {DateFormat::Month::month_leading_zero, "month_leading_zero"},
              {DateFormat::Month::month_no_leading_zero, "month_no_leading_zero"},
              {DateFormat::Month::month_index, "month_index"});

PV_VOCABULARY(DateFormat::Day, true, {DateFormat::Day::day_alpha_full, "day_alpha_full"},
              {DateFormat::Day::day_alpha_short, "day_alpha_short"},
              {DateFormat::Day::day_leading_zero, "day_leading_zero"},
              {DateFormat::Day::day_no_leading_zero, "day_no_leading_zero"},
              {DateFormat::Day::day_index, "day_index"});

PV_VOCABULARY(DateFormat::Time, true,
              {DateFormat::Time::hour_24_leading_zero, "hour_24_leading_zero"},
              {DateFormat::Time::hour_24_no_leading_zero, "hour_24_no_leading_zero"},
              {DateFormat::Time::hour_12_leading_zero, "hour_12_leading_zero"},
              {DateFormat::Time::hour_12_no_leading_zero, "hour_12_no_leading_zero"},
              {DateFormat::Time::minute_leading_zero, "minute_leading_zero"},
              {DateFormat::Time::minute_no_leading_zero, "minute_no_leading_zero"},
              {DateFormat::Time::second_leading_zero, "second_leading_zero"},
              {DateFormat::Time::second_no_leading_zero, "second_no_leading_zero"},
              {DateFormat::Time::ampm, "ampm"});

// The plural units (the first eight) and the singular units (the last eight).
std::span<const DateUnit> pluralDateUnits();
std::span<const DateUnit> singularDateUnits();

// The text of a token: the raw value of the group value it holds.
std::string_view rawValue(const DateFormat& token);

// The token whose raw value is exactly the text, trying the groups in the
// order common, year, month, day, time; none when no group knows it.
std::optional<DateFormat> dateFormatFromRawValue(std::string_view text);

}  // namespace pv
