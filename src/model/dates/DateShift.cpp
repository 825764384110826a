#include "model/dates/DateShift.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include <unicode/basictz.h>
#include <unicode/tztrans.h>

#include "model/dates/CurrentCalendar.h"

namespace pv {

namespace {

using variabledata::DateModification;

enum class Field { year, quarter, month, weekOfYear, day, hour, minute, second };

Field fieldOf(DateUnit unit) {
  switch (unit) {
    case DateUnit::years:
    case DateUnit::year:
      return Field::year;
    case DateUnit::quarters:
    case DateUnit::quarter:
      return Field::quarter;
    case DateUnit::months:
    case DateUnit::month:
      return Field::month;
    case DateUnit::weeks:
    case DateUnit::week:
      return Field::weekOfYear;
    case DateUnit::days:
    case DateUnit::day:
      return Field::day;
    case DateUnit::hours:
    case DateUnit::hour:
      return Field::hour;
    case DateUnit::minutes:
    case DateUnit::minute:
      return Field::minute;
    case DateUnit::seconds:
    case DateUnit::second:
      return Field::second;
  }
  return Field::day;
}

constexpr double kMillisPerSecond = 1000.0;

// Beyond these the calendar clamps instead of failing; an answer out there
// counts as none.
constexpr UDate kMinMillis = -184303902528000000.0;
constexpr UDate kMaxMillis = 183882168921600000.0;

bool inRange(UDate millis) {
  return std::isfinite(millis) && millis > kMinMillis && millis < kMaxMillis;
}

std::optional<UDate> timeOf(icu::Calendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  UDate millis = calendar.getTime(status);
  if (U_FAILURE(status) || !inRange(millis)) return std::nullopt;
  return millis;
}

std::optional<int32_t> fieldValue(icu::Calendar& calendar, UCalendarDateFields field) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t value = calendar.get(field, status);
  if (U_FAILURE(status)) return std::nullopt;
  return value;
}

// Sets the calendar to the first moment of its day (the next time that
// exists when midnight is skipped).
bool toStartOfDay(icu::Calendar& calendar) {
  calendar.set(UCAL_HOUR_OF_DAY, 0);
  calendar.set(UCAL_MINUTE, 0);
  calendar.set(UCAL_SECOND, 0);
  calendar.set(UCAL_MILLISECOND, 0);
  return timeOf(calendar).has_value();
}

std::optional<int32_t> hourAt(icu::Calendar& calendar, UDate millis) {
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(millis, status);
  if (U_FAILURE(status)) return std::nullopt;
  return fieldValue(calendar, UCAL_HOUR_OF_DAY);
}

// Whether the clock shows another hour just before the change of offset at
// `millis` than at it: the clock jumped into a new hour there without
// passing its :00 (Pacific/Chatham goes back from 03:45 to 02:45).
bool entersAnotherHour(icu::Calendar& calendar, UDate millis) {
  auto before = hourAt(calendar, millis - 1);
  auto after = hourAt(calendar, millis);
  return before && after && *before != *after;
}

// Offset changes are a few a year; a handful is more than an hour holds.
constexpr int kMaxTransitionsPerHour = 4;

const icu::BasicTimeZone* basicZone(const icu::Calendar& calendar) {
  return dynamic_cast<const icu::BasicTimeZone*>(&calendar.getTimeZone());
}

// The first moment of the local hour that holds `millis`: of an hour that
// occurs twice, the occurrence that holds it; where the hour's start was
// skipped, or the clock jumped into the hour, the moment it began to show it.
std::optional<UDate> hourStart(icu::Calendar& calendar, UDate millis) {
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(millis, status);
  if (U_FAILURE(status)) return std::nullopt;
  calendar.set(UCAL_MINUTE, 0);
  calendar.set(UCAL_SECOND, 0);
  calendar.set(UCAL_MILLISECOND, 0);
  calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_LAST);
  std::optional<UDate> start = timeOf(calendar);
  calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  if (!start || *start > millis) {
    calendar.set(UCAL_MINUTE, 0);
    start = timeOf(calendar);
    if (!start || *start > millis) return std::nullopt;
  }
  if (const icu::BasicTimeZone* zone = basicZone(calendar)) {
    icu::TimeZoneTransition transition;
    UDate from = millis;
    for (int i = 0;
         i < kMaxTransitionsPerHour && zone->getPreviousTransition(from, true, transition); ++i) {
      UDate at = transition.getTime();
      if (at <= *start) break;
      if (entersAnotherHour(calendar, at)) return at;
      from = at - 1;
    }
  }
  return start;
}

// The start of the interval of `field` that contains `millis`. Minutes and
// seconds are cut in absolute time, so that a minute that occurs twice keeps
// its own occurrence.
std::optional<UDate> intervalStart(icu::Calendar& calendar, UDate millis, Field field) {
  // Every boundary is a whole millisecond: the fraction below goes too.
  millis = std::floor(millis);
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(millis, status);
  if (U_FAILURE(status)) return std::nullopt;
  auto minute = fieldValue(calendar, UCAL_MINUTE);
  auto second = fieldValue(calendar, UCAL_SECOND);
  auto milli = fieldValue(calendar, UCAL_MILLISECOND);
  if (!minute || !second || !milli) return std::nullopt;
  switch (field) {
    case Field::second:
      return millis - *milli;
    case Field::minute:
      return millis - (*second * kMillisPerSecond + *milli);
    case Field::hour:
      return hourStart(calendar, millis);
    case Field::day:
      break;
    case Field::weekOfYear: {
      auto weekday = fieldValue(calendar, UCAL_DAY_OF_WEEK);
      if (!weekday) return std::nullopt;
      int back = (*weekday - static_cast<int>(calendar.getFirstDayOfWeek()) + 7) % 7;
      calendar.add(UCAL_DATE, -back, status);
      if (U_FAILURE(status)) return std::nullopt;
      break;
    }
    case Field::month:
      calendar.set(UCAL_DATE, 1);
      break;
    case Field::quarter: {
      // Quarters of three months from the start of the year.
      auto month = fieldValue(calendar, UCAL_MONTH);
      if (!month) return std::nullopt;
      calendar.set(UCAL_MONTH, *month - *month % 3);
      calendar.set(UCAL_DATE, 1);
      break;
    }
    case Field::year:
      calendar.set(UCAL_DAY_OF_YEAR, 1);
      break;
  }
  if (!toStartOfDay(calendar)) return std::nullopt;
  return timeOf(calendar);
}

// Adds `amount` of the field without wrapping; none when the calendar
// cannot.
std::optional<UDate> addField(icu::Calendar& calendar, UDate millis, Field field, int64_t amount) {
  // Hours, minutes and seconds are elapsed time, which the calendar adds
  // only in 32-bit amounts; the result's range is the only limit.
  if (field == Field::hour || field == Field::minute || field == Field::second) {
    const int64_t unit = field == Field::hour ? 3'600'000 : field == Field::minute ? 60'000 : 1'000;
    int64_t delta = 0;
    if (__builtin_mul_overflow(amount, unit, &delta)) return std::nullopt;
    UDate result = millis + static_cast<UDate>(delta);
    if (!inRange(result)) return std::nullopt;
    return result;
  }
  UCalendarDateFields icuField = UCAL_DATE;
  switch (field) {
    case Field::year:
      icuField = UCAL_YEAR;
      break;
    case Field::quarter:
      icuField = UCAL_MONTH;
      if (amount > INT64_MAX / 3 || amount < INT64_MIN / 3) return std::nullopt;
      amount *= 3;
      break;
    case Field::month:
      icuField = UCAL_MONTH;
      break;
    case Field::weekOfYear:
      icuField = UCAL_WEEK_OF_YEAR;
      break;
    case Field::day:
      icuField = UCAL_DATE;
      break;
    case Field::hour:
      icuField = UCAL_HOUR_OF_DAY;
      break;
    case Field::minute:
      icuField = UCAL_MINUTE;
      break;
    case Field::second:
      icuField = UCAL_SECOND;
      break;
  }
  // ICU adds years and months in 32-bit day and field arithmetic that
  // overflows silently well before its amount does; five million years lie
  // beyond the calendar's range anyway.
  const int64_t limit = icuField == UCAL_YEAR    ? 5'000'000
                        : icuField == UCAL_MONTH ? 60'000'000
                                                 : std::numeric_limits<int32_t>::max();
  if (amount < -limit || amount > limit) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(millis, status);
  calendar.add(icuField, static_cast<int32_t>(amount), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::optional<UDate> result = timeOf(calendar);
  if (result && (amount > 0 ? *result < millis : *result > millis)) return std::nullopt;
  return result;
}

// The start of the local hour after the one that begins at `start`: the
// same hour again where the clock went back within the hour, else the next
// hour by the clock, or the next time that exists where its start was
// skipped; sooner where the clock jumps into another hour first.
std::optional<UDate> nextHourStart(icu::Calendar& calendar, UDate start) {
  std::optional<UDate> next;
  if (auto again = hourStart(calendar, start + 3600 * kMillisPerSecond); again && *again > start)
    next = again;
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(start, status);
  auto hour = fieldValue(calendar, UCAL_HOUR_OF_DAY);
  if (U_FAILURE(status) || !hour) return next;
  calendar.set(UCAL_HOUR_OF_DAY, *hour + 1);
  calendar.set(UCAL_MINUTE, 0);
  calendar.set(UCAL_SECOND, 0);
  calendar.set(UCAL_MILLISECOND, 0);
  if (auto byClock = timeOf(calendar); byClock && *byClock > start && (!next || *byClock < *next))
    next = byClock;
  if (const icu::BasicTimeZone* zone = basicZone(calendar)) {
    icu::TimeZoneTransition transition;
    UDate from = start;
    for (int i = 0; i < kMaxTransitionsPerHour && zone->getNextTransition(from, false, transition);
         ++i) {
      UDate at = transition.getTime();
      if (next && at >= *next) break;
      if (entersAnotherHour(calendar, at)) return at;
      from = at;
    }
  }
  return next;
}

UDate shiftToSpecificDay(icu::Calendar& calendar, UDate millis,
                         const variabledata::DateShiftToSpecificDayData& data) {
  const int target = weekdayNumber(data.dayOption);
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(millis, status);
  if (U_FAILURE(status)) return millis;

  if (data.direction == DateDirection::backwards) {
    // The day itself counts; the time of day stays.
    UDate reached = millis;
    for (int step = 0; step < 7; ++step) {
      auto weekday = fieldValue(calendar, UCAL_DAY_OF_WEEK);
      if (!weekday) break;
      if (*weekday == target) return reached;
      calendar.add(UCAL_DATE, -1, status);
      auto time = timeOf(calendar);
      if (U_FAILURE(status) || !time) break;
      reached = *time;
    }
    return reached;
  }

  // Forwards: the start of the next day strictly after this one with the
  // weekday; from that weekday itself, one week later.
  for (int step = 1; step <= 7; ++step) {
    calendar.setTime(millis, status);
    calendar.add(UCAL_DATE, step, status);
    if (U_FAILURE(status)) return millis;
    auto weekday = fieldValue(calendar, UCAL_DAY_OF_WEEK);
    if (!weekday) return millis;
    if (*weekday != target) continue;
    if (!toStartOfDay(calendar)) return millis;
    auto time = timeOf(calendar);
    return time && *time > millis ? *time : millis;
  }
  return millis;
}

UDate shiftToBoundary(icu::Calendar& calendar, UDate millis,
                      const variabledata::DateShiftToBoundaryyData& data) {
  const Field field = fieldOf(data.dateUnit);
  auto start = intervalStart(calendar, millis, field);
  if (!start) return millis;
  if (data.position == DatePosition::start) return *start;
  // The end is the start of the next interval, one second earlier.
  auto nextStart = field == Field::hour ? nextHourStart(calendar, *start) : [&] {
    auto inNext = addField(calendar, *start, field, 1);
    return inNext ? intervalStart(calendar, *inNext, field) : std::nullopt;
  }();
  if (!nextStart || *nextStart <= *start) return millis;
  return *nextStart - kMillisPerSecond;
}

UDate shiftByFixedAmount(icu::Calendar& calendar, UDate millis,
                         const variabledata::DateShiftToByFixedAmountData& data) {
  // The magnitude is never negative when read; take it as one anyway, and
  // let an amount beyond the calendar's reach leave the instant.
  if (data.value == std::numeric_limits<int64_t>::min()) return millis;
  int64_t magnitude = data.value < 0 ? -data.value : data.value;
  int64_t amount = data.delta == DateDelta::subtract ? -magnitude : magnitude;
  return addField(calendar, millis, fieldOf(data.dateUnit), amount).value_or(millis);
}

}  // namespace

int weekdayNumber(DayOption day) {
  switch (day) {
    case DayOption::sunday:
      return 1;
    case DayOption::monday:
      return 2;
    case DayOption::tuesday:
      return 3;
    case DayOption::wednesday:
      return 4;
    case DayOption::thursday:
      return 5;
    case DayOption::friday:
      return 6;
    case DayOption::saturday:
      return 7;
  }
  return 1;
}

double applyModifications(double base, std::span<const DateModification> modifications) {
  UDate millis = base * kMillisPerSecond;
  if (modifications.empty() || !inRange(millis)) return base;
  std::unique_ptr<icu::Calendar> calendar = currentCalendar();
  if (!calendar) return base;

  bool changed = false;
  for (const DateModification& modification : modifications) {
    UDate before = millis;
    switch (modification.type) {
      case DateModificationType::shiftToSpecificDay:
        if (modification.shiftToSpecificDayData) {
          millis = shiftToSpecificDay(*calendar, millis, *modification.shiftToSpecificDayData);
        }
        break;
      case DateModificationType::shiftToBoundary:
        if (modification.shiftToBoundaryyData) {
          millis = shiftToBoundary(*calendar, millis, *modification.shiftToBoundaryyData);
        }
        break;
      case DateModificationType::shiftByFixedAmount:
        if (modification.shiftToByFixedAmountData) {
          millis = shiftByFixedAmount(*calendar, millis, *modification.shiftToByFixedAmountData);
        }
        break;
    }
    changed = changed || millis != before;
  }
  // Untouched, the base keeps its exact value rather than a round trip
  // through milliseconds.
  return changed ? millis / kMillisPerSecond : base;
}

}  // namespace pv
