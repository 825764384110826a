/*
 * Checks applyModifications, which turns an instant in seconds into another by applying a list of
 * DateModification records in order. Each record's type picks a move to a weekday, a snap to the
 * start or end of a unit, or a fixed amount added or subtracted, and its matching optional
 * sub-record gives the details; the helpers below build one record of each kind. Most cases read a
 * local wall time with localInstant, in a zone and locale set by ScopedDateEnvironment, and
 * compare the localText of the result, which carries date, time, weekday and offset. Other tests
 * pin down exact instants, hour boundaries where the clock change is off the hour, per-call
 * reading of zone and locale, weekday numbering, out-of-range inputs, large elapsed amounts and
 * random lists.
 */
#include "model/dates/DateShift.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/dates/DateTestSupport.h"

namespace pv {
namespace {

using testing::localInstant;
using testing::localText;
using testing::ScopedDateEnvironment;
using variabledata::DateModification;

// Sets only the weekday sub-record; the other two sub-records stay empty.
DateModification toDay(DateDirection direction, DayOption day) {
  DateModification m;
  m.type = DateModificationType::shiftToSpecificDay;
  m.shiftToSpecificDayData = variabledata::DateShiftToSpecificDayData{direction, day};
  return m;
}

// Sets only the boundary sub-record. The tables use singular and plural units alike, such as day
// and days, for the same cuts.
DateModification boundary(DatePosition position, DateUnit unit) {
  DateModification m;
  m.type = DateModificationType::shiftToBoundary;
  m.shiftToBoundaryyData = variabledata::DateShiftToBoundaryyData{position, unit};
  return m;
}

// Splits a signed value into a delta and a magnitude: -2 becomes subtract 2, while 0 and positive
// values become add.
DateModification amount(DateUnit unit, int64_t signedValue) {
  DateModification m;
  m.type = DateModificationType::shiftByFixedAmount;
  m.shiftToByFixedAmountData = variabledata::DateShiftToByFixedAmountData{
      unit, signedValue < 0 ? DateDelta::subtract : DateDelta::add,
      signedValue < 0 ? -signedValue : signedValue};
  return m;
}

// A record whose type names a kind while its matching sub-record stays absent; the last table case
// shows that such records are skipped and the next record still applies.
DateModification withoutSubRecord(DateModificationType type) {
  DateModification m;
  m.type = type;
  return m;
}

// Short names for the tables below.
constexpr auto fwd = DateDirection::forwards;
constexpr auto back = DateDirection::backwards;
constexpr auto start = DatePosition::start;
constexpr auto end = DatePosition::end;

// base is a local wall time read in tz, and expected is the localText of the result: date, time,
// weekday and offset.
struct ShiftCase {
  const char* what;
  const char* tz;
  const char* locale;
  const char* base;  // local wall-clock time
  std::vector<DateModification> modifications;
  const char* expected;  // as localText writes it
};

// Weekday moves: forwards gives the midnight of the next such day strictly after the base, so a
// Friday, even at its own midnight, goes a week ahead. Backwards keeps the time of day, and a base
// already on that weekday stays where it is. Where the target day's midnight is skipped, the
// result is that day's first existing time, 01:00.
TEST(ApplyModifications, WallClockResults) {
  const char* ny = "America/New_York";
  const char* us = "en_US.UTF-8";
  // Boundaries end on the last whole second, 23:59:59, on days of 23 hours too. Months and
  // quarters take their real lengths, so the end of a leap February is the 29th and the second
  // quarter ends June 30. Weeks start on the locale's first weekday, Sunday for en_US and ko_KR
  // and Monday for de_DE and en_GB, also across a clock change or a new year.
  const ShiftCase cases[] = {
      {"no modification", ny, us, "2024-05-06 10:00:00", {}, "2024-05-06 10:00:00 Mon -04:00"},

      // Shift to a day of the week.
      {"forwards from Monday",
       ny,
       us,
       "2024-05-06 10:00:00",
       {toDay(fwd, DayOption::friday)},
       "2024-05-10 00:00:00 Fri -04:00"},
      {"forwards from that weekday",
       ny,
       us,
       "2024-05-10 10:00:00",
       {toDay(fwd, DayOption::friday)},
       "2024-05-17 00:00:00 Fri -04:00"},
      {"forwards from its midnight",
       ny,
       us,
       "2024-05-10 00:00:00",
       {toDay(fwd, DayOption::friday)},
       "2024-05-17 00:00:00 Fri -04:00"},
      {"forwards to Sunday",
       ny,
       us,
       "2024-05-11 23:59:59",
       {toDay(fwd, DayOption::sunday)},
       "2024-05-12 00:00:00 Sun -04:00"},
      {"backwards from Monday",
       ny,
       us,
       "2024-05-06 10:00:00",
       {toDay(back, DayOption::friday)},
       "2024-05-03 10:00:00 Fri -04:00"},
      {"backwards from that weekday",
       ny,
       us,
       "2024-05-10 10:00:00",
       {toDay(back, DayOption::friday)},
       "2024-05-10 10:00:00 Fri -04:00"},
      {"backwards six days",
       ny,
       us,
       "2024-05-06 10:00:00",
       {toDay(back, DayOption::tuesday)},
       "2024-04-30 10:00:00 Tue -04:00"},
      {"forwards across spring change",
       ny,
       us,
       "2024-03-09 10:00:00",
       {toDay(fwd, DayOption::monday)},
       "2024-03-11 00:00:00 Mon -04:00"},
      {"backwards across spring change keeps time",
       ny,
       us,
       "2024-03-11 10:00:00",
       {toDay(back, DayOption::saturday)},
       "2024-03-09 10:00:00 Sat -05:00"},
      {"backwards across autumn change keeps time",
       ny,
       us,
       "2024-11-04 10:00:00",
       {toDay(back, DayOption::saturday)},
       "2024-11-02 10:00:00 Sat -04:00"},
      // Chile moves its clocks at midnight: that day starts at 01:00.
      {"forwards to a day whose midnight is skipped",
       "America/Santiago",
       "es_CL.UTF-8",
       "2024-09-05 10:00:00",
       {toDay(fwd, DayOption::sunday)},
       "2024-09-08 01:00:00 Sun -03:00"},

      // Boundaries.
      {"start of day",
       ny,
       us,
       "2024-05-06 10:15:30",
       {boundary(start, DateUnit::day)},
       "2024-05-06 00:00:00 Mon -04:00"},
      {"end of day",
       ny,
       us,
       "2024-05-06 10:15:30",
       {boundary(end, DateUnit::days)},
       "2024-05-06 23:59:59 Mon -04:00"},
      {"end of the day clocks go forward",
       ny,
       us,
       "2024-03-10 12:00:00",
       {boundary(end, DateUnit::day)},
       "2024-03-10 23:59:59 Sun -04:00"},
      {"start of the day clocks go back",
       ny,
       us,
       "2024-11-03 12:00:00",
       {boundary(start, DateUnit::day)},
       "2024-11-03 00:00:00 Sun -04:00"},
      {"start of a day whose midnight is skipped",
       "America/Santiago",
       "es_CL.UTF-8",
       "2024-09-08 12:00:00",
       {boundary(start, DateUnit::day)},
       "2024-09-08 01:00:00 Sun -03:00"},
      {"start of hour",
       ny,
       us,
       "2024-05-06 10:15:30",
       {boundary(start, DateUnit::hours)},
       "2024-05-06 10:00:00 Mon -04:00"},
      {"end of minute",
       ny,
       us,
       "2024-05-06 10:15:30",
       {boundary(end, DateUnit::minute)},
       "2024-05-06 10:15:59 Mon -04:00"},
      {"end of month in a leap February",
       ny,
       us,
       "2024-02-03 08:00:00",
       {boundary(end, DateUnit::month)},
       "2024-02-29 23:59:59 Thu -05:00"},
      {"end of month on February 29",
       ny,
       us,
       "2024-02-29 23:59:59",
       {boundary(end, DateUnit::months)},
       "2024-02-29 23:59:59 Thu -05:00"},
      {"end of month in a common February",
       ny,
       us,
       "2023-02-10 08:00:00",
       {boundary(end, DateUnit::month)},
       "2023-02-28 23:59:59 Tue -05:00"},
      {"end of a 30-day month",
       ny,
       us,
       "2024-04-30 08:00:00",
       {boundary(end, DateUnit::month)},
       "2024-04-30 23:59:59 Tue -04:00"},
      {"start of month",
       ny,
       us,
       "2024-03-31 08:00:00",
       {boundary(start, DateUnit::month)},
       "2024-03-01 00:00:00 Fri -05:00"},
      {"end of year",
       ny,
       us,
       "2024-05-06 10:00:00",
       {boundary(end, DateUnit::year)},
       "2024-12-31 23:59:59 Tue -05:00"},
      {"start of year",
       ny,
       us,
       "2024-05-06 10:00:00",
       {boundary(start, DateUnit::years)},
       "2024-01-01 00:00:00 Mon -05:00"},
      {"start of quarter",
       ny,
       us,
       "2024-05-06 10:00:00",
       {boundary(start, DateUnit::quarter)},
       "2024-04-01 00:00:00 Mon -04:00"},
      {"end of quarter",
       ny,
       us,
       "2024-05-06 10:00:00",
       {boundary(end, DateUnit::quarters)},
       "2024-06-30 23:59:59 Sun -04:00"},
      {"end of last quarter",
       ny,
       us,
       "2024-10-01 00:00:00",
       {boundary(end, DateUnit::quarter)},
       "2024-12-31 23:59:59 Tue -05:00"},

      // Weeks begin on the locale's first weekday.
      {"start of week, Sunday-first locale",
       ny,
       us,
       "2024-05-08 10:00:00",
       {boundary(start, DateUnit::week)},
       "2024-05-05 00:00:00 Sun -04:00"},
      {"end of week, Sunday-first locale",
       ny,
       us,
       "2024-05-08 10:00:00",
       {boundary(end, DateUnit::weeks)},
       "2024-05-11 23:59:59 Sat -04:00"},
      {"start of week, Korean locale",
       "Asia/Seoul",
       "ko_KR.UTF-8",
       "2024-05-08 10:00:00",
       {boundary(start, DateUnit::week)},
       "2024-05-05 00:00:00 Sun +09:00"},
      {"start of week, Monday-first locale",
       "Europe/Berlin",
       "de_DE.UTF-8",
       "2024-05-08 10:00:00",
       {boundary(start, DateUnit::week)},
       "2024-05-06 00:00:00 Mon +02:00"},
      {"end of week, Monday-first locale",
       "Europe/Berlin",
       "en_GB.UTF-8",
       "2024-05-08 10:00:00",
       {boundary(end, DateUnit::weeks)},
       "2024-05-12 23:59:59 Sun +02:00"},
      {"start of week on its first day",
       "Europe/Berlin",
       "de_DE.UTF-8",
       "2024-05-06 00:00:00",
       {boundary(start, DateUnit::weeks)},
       "2024-05-06 00:00:00 Mon +02:00"},
      {"week across the autumn change",
       "Europe/Berlin",
       "de_DE.UTF-8",
       "2024-10-30 10:00:00",
       {boundary(start, DateUnit::week)},
       "2024-10-28 00:00:00 Mon +01:00"},
      {"week across the turn of the year",
       ny,
       us,
       "2025-01-01 10:00:00",
       {boundary(start, DateUnit::week)},
       "2024-12-29 00:00:00 Sun -05:00"},

      // Fixed amounts.
      {"add a month from January 31, leap year",
       ny,
       us,
       "2024-01-31 09:30:00",
       {amount(DateUnit::month, 1)},
       "2024-02-29 09:30:00 Thu -05:00"},
      {"add a month from January 31",
       ny,
       us,
       "2023-01-31 09:30:00",
       {amount(DateUnit::months, 1)},
       "2023-02-28 09:30:00 Tue -05:00"},
      {"add a year from February 29",
       ny,
       us,
       "2024-02-29 09:30:00",
       {amount(DateUnit::year, 1)},
       "2025-02-28 09:30:00 Fri -05:00"},
      {"add a quarter",
       ny,
       us,
       "2024-11-30 09:30:00",
       {amount(DateUnit::quarter, 1)},
       "2025-02-28 09:30:00 Fri -05:00"},
      {"subtract quarters",
       ny,
       us,
       "2024-05-06 09:30:00",
       {amount(DateUnit::quarters, -2)},
       "2023-11-06 09:30:00 Mon -05:00"},
      {"subtract 3 days across the spring change",
       ny,
       us,
       "2024-03-12 10:00:00",
       {amount(DateUnit::days, -3)},
       "2024-03-09 10:00:00 Sat -05:00"},
      {"subtract 3 days across the autumn change",
       ny,
       us,
       "2024-11-04 10:00:00",
       {amount(DateUnit::days, -3)},
       "2024-11-01 10:00:00 Fri -04:00"},
      {"add 3 days across the autumn change",
       ny,
       us,
       "2024-11-01 10:00:00",
       {amount(DateUnit::day, 3)},
       "2024-11-04 10:00:00 Mon -05:00"},
      {"add a week across the spring change",
       ny,
       us,
       "2024-03-08 10:00:00",
       {amount(DateUnit::week, 1)},
       "2024-03-15 10:00:00 Fri -04:00"},
      {"hours count elapsed time across the change",
       ny,
       us,
       "2024-03-10 01:30:00",
       {amount(DateUnit::hours, 1)},
       "2024-03-10 03:30:00 Sun -04:00"},
      {"minutes and seconds carry",
       ny,
       us,
       "2024-12-31 23:59:30",
       {amount(DateUnit::minutes, 1), amount(DateUnit::second, 45)},
       "2025-01-01 00:01:15 Wed -05:00"},
      {"subtract zero",
       ny,
       us,
       "2024-05-06 10:00:00",
       {amount(DateUnit::days, 0)},
       "2024-05-06 10:00:00 Mon -04:00"},

      // Order matters and kinds repeat.
      {"start of month, then a day",
       ny,
       us,
       "2024-05-17 10:00:00",
       {boundary(start, DateUnit::month), amount(DateUnit::day, 1)},
       "2024-05-02 00:00:00 Thu -04:00"},
      {"a day, then start of month",
       ny,
       us,
       "2024-05-31 10:00:00",
       {amount(DateUnit::day, 1), boundary(start, DateUnit::month)},
       "2024-06-01 00:00:00 Sat -04:00"},
      {"two forwards shifts",
       ny,
       us,
       "2024-05-06 10:00:00",
       {toDay(fwd, DayOption::friday), toDay(fwd, DayOption::friday)},
       "2024-05-17 00:00:00 Fri -04:00"},
      {"absent sub-record skipped, the next applies",
       ny,
       us,
       "2024-05-06 10:00:00",
       {withoutSubRecord(DateModificationType::shiftToBoundary), amount(DateUnit::days, 7),
        withoutSubRecord(DateModificationType::shiftToSpecificDay),
        withoutSubRecord(DateModificationType::shiftByFixedAmount)},
       "2024-05-13 10:00:00 Mon -04:00"},
  };
  // Fixed amounts of months, quarters and years clamp to the last day of a shorter month, so
  // January 31 plus a month gives February 29 or 28. Days and weeks keep the wall time while the
  // offset changes, but an hour is elapsed time, so 01:30 plus one hour on the spring-forward day
  // is 03:30. Order counts: start of month then a day gives the 2nd, while a day then start of
  // month gives June 1.
  for (const auto& c : cases) {
    // Each case sets its own zone and locale before localInstant reads the base, since the same
    // text names a different instant elsewhere.
    ScopedDateEnvironment env(c.tz, c.locale);
    double base = localInstant(c.base);
    // localText includes the offset, so a result that lands an hour off across a clock change
    // fails even when the date matches.
    EXPECT_EQ(localText(applyModifications(base, c.modifications)), c.expected) << c.what;
  }
}

// Compares raw instants, so fractions of a second and the offset of a repeated hour are checked
// exactly.
TEST(ApplyModifications, ExactInstants) {
  ScopedDateEnvironment env("America/New_York", "en_US.UTF-8");
  double base = localInstant("2024-05-06 10:15:30") + 0.25;
  // An empty list, and a backwards move to the weekday the base already falls on, both give the
  // base back with its quarter second.
  EXPECT_EQ(applyModifications(base, {}), base);
  EXPECT_EQ(applyModifications(base, std::vector{toDay(back, DayOption::monday)}), base);
  // Both boundaries of a second drop its fraction, below the millisecond too.
  EXPECT_EQ(applyModifications(base, std::vector{boundary(start, DateUnit::seconds)}), base - 0.25);
  // So the end of a second equals its start, not its start plus a fraction.
  EXPECT_EQ(applyModifications(base, std::vector{boundary(end, DateUnit::second)}), base - 0.25);
  const double fine = 1700000000.123456;  // 2023-11-14 17:13:20.123456 in New York
  // At 17:13:20 local, the minute began 20 seconds earlier, at 1699999980, and ends 59 seconds
  // after that, at 1700000039. New York's offset is a whole number of minutes, so local seconds
  // equal those of the instant.
  EXPECT_EQ(applyModifications(fine, std::vector{boundary(start, DateUnit::second)}), 1700000000.0);
  EXPECT_EQ(applyModifications(fine, std::vector{boundary(end, DateUnit::seconds)}), 1700000000.0);
  EXPECT_EQ(applyModifications(fine, std::vector{boundary(start, DateUnit::minute)}), 1699999980.0);
  EXPECT_EQ(applyModifications(fine, std::vector{boundary(end, DateUnit::minutes)}), 1700000039.0);

  // 01:30 occurs twice on the day clocks go back; the start of the hour of
  // the second occurrence is 01:00 of that occurrence, half an hour before.
  double firstHalfPast = localInstant("2024-11-03 01:30:00");
  // The same wall time comes round again 3600 seconds later, after the clock goes back.
  double secondHalfPast = firstHalfPast + 3600;
  EXPECT_EQ(applyModifications(secondHalfPast, std::vector{boundary(start, DateUnit::hour)}),
            secondHalfPast - 1800);
  EXPECT_EQ(applyModifications(secondHalfPast, std::vector{boundary(end, DateUnit::hour)}),
            secondHalfPast + 1800 - 1);
  // That day lasts 25 hours.
  double dayStart = localInstant("2024-11-03 00:00:00");
  EXPECT_EQ(applyModifications(secondHalfPast, std::vector{boundary(end, DateUnit::day)}),
            dayStart + 25 * 3600 - 1);
}

// Hours are cut by local fields, also where the clock moves by 30 or 45
// minutes or at a quarter hour: a skipped start gives the next existing time.
TEST(ApplyModifications, HourBoundariesWhereTheClockChangeIsNotOnTheHour) {
  // The expected local texts of the start and end of the hour around base.
  struct Case {
    const char* tz;
    const char* base;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      // 02:00 to 02:30 skipped.
      {"Australia/Lord_Howe", "2024-10-06 02:40:00", "2024-10-06 02:30:00 Sun +11:00",
       "2024-10-06 02:59:59 Sun +11:00"},
      // 01:30 to 02:00 occurs twice; the first 01:50.
      {"Australia/Lord_Howe", "2024-04-07 01:50:00", "2024-04-07 01:00:00 Sun +11:00",
       "2024-04-07 01:59:59 Sun +10:30"},
      // The first of two 01:30s: its hour ends where the second 01:00 begins.
      {"America/New_York", "2024-11-03 01:30:00", "2024-11-03 01:00:00 Sun -04:00",
       "2024-11-03 01:59:59 Sun -04:00"},
      // 02:45 to 03:45 skipped.
      {"Pacific/Chatham", "2024-09-29 03:50:00", "2024-09-29 03:45:00 Sun +13:45",
       "2024-09-29 03:59:59 Sun +13:45"},
      {"Pacific/Chatham", "2024-09-29 02:30:00", "2024-09-29 02:00:00 Sun +12:45",
       "2024-09-29 02:44:59 Sun +12:45"},
      // 02:45 to 03:44 occur twice: the clock goes back from 03:45 +13:45 to
      // 02:45 +12:45, so each pass of 02 and 03 is an hour of its own.
      {"Pacific/Chatham", "2026-04-05 02:50:00 +13:45", "2026-04-05 02:00:00 Sun +13:45",
       "2026-04-05 02:59:59 Sun +13:45"},
      {"Pacific/Chatham", "2026-04-05 03:10:00 +13:45", "2026-04-05 03:00:00 Sun +13:45",
       "2026-04-05 03:44:59 Sun +13:45"},
      {"Pacific/Chatham", "2026-04-05 02:50:00 +12:45", "2026-04-05 02:45:00 Sun +12:45",
       "2026-04-05 02:59:59 Sun +12:45"},
      {"Pacific/Chatham", "2026-04-05 03:10:00 +12:45", "2026-04-05 03:00:00 Sun +12:45",
       "2026-04-05 03:59:59 Sun +12:45"},
      // 00:00 to 00:15 skipped when the offset became +05:45.
      {"Asia/Kathmandu", "1986-01-01 00:20:00", "1986-01-01 00:15:00 Wed +05:45",
       "1986-01-01 00:59:59 Wed +05:45"},
  };
  for (const auto& c : cases) {
    ScopedDateEnvironment env(c.tz, "en_US.UTF-8");
    // localInstant also reads a trailing offset, as in the Chatham rows, to choose the earlier or
    // later pass of a repeated wall time.
    double base = localInstant(c.base);
    double start =
        applyModifications(base, std::vector{boundary(DatePosition::start, DateUnit::hour)});
    double end =
        applyModifications(base, std::vector{boundary(DatePosition::end, DateUnit::hours)});
    EXPECT_EQ(localText(start), c.start) << c.tz << " " << c.base;
    EXPECT_EQ(localText(end), c.end) << c.tz << " " << c.base;
    // Whatever the cut, the hour must contain its base, and its start must map to itself under a
    // second start-of-hour.
    EXPECT_LE(start, base) << c.tz << " " << c.base;
    EXPECT_GE(end, base) << c.tz << " " << c.base;
    EXPECT_EQ(applyModifications(start, std::vector{boundary(DatePosition::start, DateUnit::hour)}),
              start)
        << c.tz << " " << c.base;
  }
}

// An instant taken in UTC is cut again in other environments without changing the instant itself.
// The day starts on the previous date in New York, and the week starts on Sunday under en_US but
// on Monday under fr_FR within the same zone.
TEST(ApplyModifications, ReadsTheZoneAndLocaleAtEachCall) {
  std::vector<DateModification> startOfDay{boundary(start, DateUnit::day)};
  double instant;
  {
    ScopedDateEnvironment env("UTC", "en_US.UTF-8");
    instant = localInstant("2024-05-06 03:00:00");
    EXPECT_EQ(applyModifications(instant, startOfDay), localInstant("2024-05-06 00:00:00"));
  }
  {
    // The same instant is the evening before in New York.
    ScopedDateEnvironment env("America/New_York", "en_US.UTF-8");
    EXPECT_EQ(localText(applyModifications(instant, startOfDay)), "2024-05-05 00:00:00 Sun -04:00");
  }
  std::vector<DateModification> startOfWeek{boundary(start, DateUnit::week)};
  double wednesday;
  {
    ScopedDateEnvironment env("UTC", "en_US.UTF-8");
    wednesday = localInstant("2024-05-08 12:00:00");
    EXPECT_EQ(localText(applyModifications(wednesday, startOfWeek)),
              "2024-05-05 00:00:00 Sun +00:00");
  }
  {
    ScopedDateEnvironment env("UTC", "fr_FR.UTF-8");
    EXPECT_EQ(localText(applyModifications(wednesday, startOfWeek)),
              "2024-05-06 00:00:00 Mon +00:00");
  }
}

TEST(ApplyModifications, WeekdayNumbersStartOnSunday) {
  const std::pair<DayOption, int> table[] = {
      {DayOption::monday, 2},   {DayOption::tuesday, 3}, {DayOption::wednesday, 4},
      {DayOption::thursday, 5}, {DayOption::friday, 6},  {DayOption::saturday, 7},
      {DayOption::sunday, 1},
  };
  // weekdayNumber counts from Sunday as 1 to Saturday as 7.
  for (auto [day, number] : table) EXPECT_EQ(weekdayNumber(day), number) << rawValue(day);
}

// Years, quarters and months with magnitudes up to the full 64-bit range, under both deltas, leave
// the base as it was.
TEST(ApplyModifications, OutOfReachAmountsLeaveTheInstant) {
  ScopedDateEnvironment env("America/New_York", "en_US.UTF-8");
  double base = localInstant("2024-05-06 10:00:00");
  const int64_t huge[] = {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                          int64_t{1} << 40, std::numeric_limits<int32_t>::max(),
                          std::numeric_limits<int32_t>::min()};
  for (int64_t value : huge) {
    for (DateUnit unit : {DateUnit::years, DateUnit::quarters, DateUnit::months}) {
      // Starts from a zero amount so that only the unit is fixed; value and delta are set next.
      DateModification m = amount(unit, 0);
      m.shiftToByFixedAmountData->value = value;  // also a negative magnitude, never read
      // allCases gives every DateDelta, so add and subtract both run for each value.
      for (DateDelta delta : allCases<DateDelta>()) {
        m.shiftToByFixedAmountData->delta = delta;
        EXPECT_EQ(applyModifications(base, std::vector{m}), base)
            << value << " " << rawValue(unit) << " " << rawValue(delta);
      }
    }
  }
  // A base outside the calendar's range is returned as it came.
  for (double odd : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
    double out = applyModifications(odd, std::vector{amount(DateUnit::days, 1)});
    // NaN never equals itself, so a NaN result counts as unchanged through isnan.
    EXPECT_TRUE(out == odd || (std::isnan(out) && std::isnan(odd)));
  }
}

// Seconds, minutes and hours are elapsed time: any amount whose result the
// calendar can give applies, also past 32 bits.
TEST(ApplyModifications, LargeAmountsOfElapsedTimeApply) {
  // In UTC there is no offset change, so the expected results are plain sums.
  ScopedDateEnvironment env("UTC", "en_US.UTF-8");
  const double base = 1700000000;
  // 2^31, one past the largest 32-bit int: 2147483648.
  const int64_t big = int64_t{1} << 31;
  struct Case {
    DateUnit unit;
    int64_t value;
    double expected;
  };
  // Seconds add as they are, minutes times 60 and hours times 3600; all these values fit exactly
  // in a double, 2^40 seconds included.
  const Case cases[] = {
      {DateUnit::seconds, big, base + big},
      {DateUnit::second, -big, base - big},
      {DateUnit::minutes, big, base + big * 60.0},
      {DateUnit::hours, big, base + big * 3600.0},
      {DateUnit::hour, -big, base - big * 3600.0},
      {DateUnit::seconds, int64_t{1} << 40, base + double(int64_t{1} << 40)},
      // Beyond the calendar's reach: unchanged.
      {DateUnit::seconds, std::numeric_limits<int64_t>::max(), base},
      {DateUnit::hours, int64_t{1} << 50, base},
      {DateUnit::minutes, std::numeric_limits<int64_t>::min() + 1, base},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(applyModifications(base, std::vector{amount(c.unit, c.value)}), c.expected)
        << rawValue(c.unit) << " " << c.value;
  }
  // 1700000000 plus 2147483648 seconds is 3847483648, shown here as its UTC wall time.
  EXPECT_EQ(localText(applyModifications(base, std::vector{amount(DateUnit::seconds, big)})),
            "2091-12-03 01:27:28 Mon +00:00");
}

// Runs 200 random lists and checks only that each finishes with a finite result, then times one
// long list.
TEST(ApplyModifications, ArbitraryListsEndAndGiveAnInstant) {
  ScopedDateEnvironment env("Europe/London", "en_GB.UTF-8");
  // A fixed seed produces the same lists on every run, so a failure repeats.
  std::mt19937_64 random(20240506);
  // pick returns one random element of the container it gets, here the lists that allCases
  // returns.
  auto pick = [&](auto cases) { return cases[random() % cases.size()]; };
  const int64_t values[] = {
      0, 1, -1, 7, 1000, -100000, 99999999, int64_t{1} << 33, std::numeric_limits<int64_t>::min()};
  auto started = std::chrono::steady_clock::now();
  for (int list = 0; list < 200; ++list) {
    // Each list holds 0 to 39 records.
    std::vector<DateModification> modifications(random() % 40);
    for (auto& m : modifications) {
      // random() % 3 draws one of three type values, matching the three kinds the helpers above
      // build.
      m.type = static_cast<DateModificationType>(random() % 3);
      // Any mix of sub-records, matching the kind or not.
      if (random() % 4) {
        m.shiftToSpecificDayData = variabledata::DateShiftToSpecificDayData{
            pick(allCases<DateDirection>()), pick(allCases<DayOption>())};
      }
      if (random() % 4) {
        m.shiftToBoundaryyData = variabledata::DateShiftToBoundaryyData{
            pick(allCases<DatePosition>()), pick(allCases<DateUnit>())};
      }
      if (random() % 4) {
        // The values include the 64-bit minimum and 2^33, so out-of-range amounts mix with
        // ordinary ones.
        m.shiftToByFixedAmountData = variabledata::DateShiftToByFixedAmountData{
            pick(allCases<DateUnit>()), pick(allCases<DateDelta>()),
            values[random() % std::size(values)]};
      }
    }
    // Bases range from -1000000000 to 2999999999 seconds.
    double base = static_cast<double>(random() % 4000000000ULL) - 1000000000.0;
    double out = applyModifications(base, modifications);
    // ASSERT stops at the first non-finite result and names its list.
    ASSERT_TRUE(std::isfinite(out)) << list;
  }
  // A long list too.
  std::vector<DateModification> many(20000, amount(DateUnit::days, 1));
  double base = localInstant("2024-01-01 12:00:00");
  EXPECT_EQ(localText(applyModifications(base, many)), "2078-10-04 12:00:00 Tue +01:00");
  // started was read before the random lists, so the 20-second bound covers both parts.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
}  // namespace pv
