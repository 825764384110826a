#include "model/dates/DateFormatting.h"

#include <unicode/rbnf.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <memory>

#include "model/dates/CurrentCalendar.h"

namespace pv {

namespace {

enum class Rule { pattern, monthOrdinal, dayOrdinal, monthDayOrdinalYear };

struct TokenInfo {
  std::string_view display;
  Rule rule;
  const char* pattern;
};

// In the order of the groups and of their cases: common, year, month, day, time.
constexpr std::array<TokenInfo, 27> kTokens = {{
    {"YYYY-MM-DD", Rule::pattern, "yyyy-MM-dd"},
    {"MM/DD/YYYY", Rule::pattern, "MM/dd/yyyy"},
    {"DD/MM/YYYY", Rule::pattern, "dd/MM/yyyy"},
    {"MMM do, YYYY", Rule::monthDayOrdinalYear, "MMM"},
    {"HH:mm", Rule::pattern, "HH:mm"},
    {"hh:mm a", Rule::pattern, "hh:mm a"},
    {"YYYY", Rule::pattern, "yyyy"},
    {"YY", Rule::pattern, "yy"},
    {"MM", Rule::pattern, "LLLL"},
    {"M", Rule::pattern, "LLL"},
    {"mm", Rule::pattern, "MM"},
    {"m", Rule::pattern, "M"},
    {"Mo", Rule::monthOrdinal, nullptr},
    {"DD", Rule::pattern, "EEEE"},
    {"D", Rule::pattern, "EEE"},
    {"dd", Rule::pattern, "dd"},
    {"d", Rule::pattern, "d"},
    {"Do", Rule::dayOrdinal, nullptr},
    {"HH", Rule::pattern, "HH"},
    {"H", Rule::pattern, "H"},
    {"hh", Rule::pattern, "hh"},
    {"h", Rule::pattern, "h"},
    {"mm", Rule::pattern, "mm"},
    {"m", Rule::pattern, "m"},
    {"ss", Rule::pattern, "ss"},
    {"s", Rule::pattern, "s"},
    {"AM/PM", Rule::pattern, "a"},
}};

size_t groupOffset(const DateFormat::Value& value) {
  constexpr size_t kOffsets[] = {
      0,
      allCases<DateFormat::Common>().size(),
      allCases<DateFormat::Common>().size() + allCases<DateFormat::Year>().size(),
      allCases<DateFormat::Common>().size() + allCases<DateFormat::Year>().size() +
          allCases<DateFormat::Month>().size(),
      allCases<DateFormat::Common>().size() + allCases<DateFormat::Year>().size() +
          allCases<DateFormat::Month>().size() + allCases<DateFormat::Day>().size(),
  };
  static_assert(kOffsets[4] + allCases<DateFormat::Time>().size() == kTokens.size());
  return kOffsets[value.index()];
}

const TokenInfo& infoOf(const DateFormat& token) {
  size_t index = groupOffset(token.value) +
                 std::visit([](auto v) { return static_cast<size_t>(v); }, token.value);
  return kTokens[index];
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

UDate toUDate(double instant) { return instant * 1000.0; }

std::string formatPattern(UDate date, const char* pattern, const icu::Locale& locale,
                          std::unique_ptr<icu::Calendar> calendar) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat formatter(icu::UnicodeString(pattern, -1, US_INV), locale, status);
  if (U_FAILURE(status)) return {};
  if (calendar) formatter.adoptCalendar(calendar.release());
  icu::UnicodeString out;
  formatter.format(date, out);
  return toUtf8(out);
}

std::optional<int32_t> calendarField(UDate date, UCalendarDateFields field) {
  std::unique_ptr<icu::Calendar> calendar = currentCalendar();
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(date, status);
  int32_t value = calendar->get(field, status);
  if (U_FAILURE(status)) return std::nullopt;
  return value;
}

std::string ordinalOfField(UDate date, UCalendarDateFields field, int32_t adjust) {
  std::optional<int32_t> value = calendarField(date, field);
  return value ? ordinalString(*value + adjust) : std::string();
}

}  // namespace

std::string formatDate(double instant, const DateFormat& token) {
  const TokenInfo& info = infoOf(token);
  UDate date = toUDate(instant);
  switch (info.rule) {
    case Rule::pattern:
      return formatPattern(date, info.pattern, currentLocale(), currentCalendar());
    case Rule::monthOrdinal:
      return ordinalOfField(date, UCAL_MONTH, 1);
    case Rule::dayOrdinal:
      return ordinalOfField(date, UCAL_DATE, 0);
    case Rule::monthDayOrdinalYear: {
      std::string out = formatPattern(date, info.pattern, currentLocale(), currentCalendar());
      out += ' ';
      out += ordinalOfField(date, UCAL_DATE, 0);
      out += ", ";
      if (std::optional<int32_t> year = calendarField(date, UCAL_YEAR)) {
        out += std::to_string(*year);
      }
      return out;
    }
  }
  return {};
}

std::string ordinalString(int64_t n) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RuleBasedNumberFormat formatter(icu::URBNF_ORDINAL, currentLocale(), status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString out;
    formatter.format(n, out);
    if (!out.isEmpty()) return toUtf8(out);
  }
  return std::to_string(n);
}

std::optional<DateFormat> decodeDateFormatToken(std::string_view text) {
  return dateFormatFromRawValue(text);
}

std::string dateFormatRawValue(const DateFormat& token) { return std::string(rawValue(token)); }

std::string dateFormatDisplayToken(const DateFormat& token) {
  return std::string(infoOf(token).display);
}

}  // namespace pv
