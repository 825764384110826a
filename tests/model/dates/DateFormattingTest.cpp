/*
 * Checks formatDate for every raw token name against the English and Korean texts of one fixed
 * instant in two zones, and also for month ends, midnight, ordinals, short and padded years and
 * locale month names. Other tests pin down that the zone and locale are read again at each call,
 * how POSIX locale names map to ICU ids, and which environment variable currentLocale follows.
 * They also cover the English and Korean ordinal rules and check that decodeDateFormatToken
 * accepts only exact raw names. The helper token() decodes the names used by every case.
 */
#include "model/dates/DateFormatting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/dates/DateTestSupport.h"

namespace pv {
namespace {

using testing::localInstant;
using testing::ScopedDateEnvironment;

// A name that doesn't decode records a failure and falls back to common_format_1, so the loop goes
// on to the next case.
DateFormat token(const char* text) {
  std::optional<DateFormat> decoded = decodeDateFormatToken(text);
  if (!decoded) ADD_FAILURE() << "no token " << text;
  return decoded.value_or(DateFormat{DateFormat::Common::common_format_1});
}

// display is what dateFormatDisplayToken returns; english and korean are the texts of the instant
// under en_US and ko_KR.
struct TokenCase {
  const char* raw;
  const char* display;
  const char* english;
  const char* korean;
};

// Monday 2024-05-06 13:05:09 in the zone of the test.
const TokenCase kTokenCases[] = {
    {"common_format_1", "YYYY-MM-DD", "2024-05-06", "2024-05-06"},
    {"common_format_2", "MM/DD/YYYY", "05/06/2024", "05/06/2024"},
    {"common_format_3", "DD/MM/YYYY", "06/05/2024", "06/05/2024"},
    {"common_format_4", "MMM do, YYYY", "May 6th, 2024", "5월 6번째, 2024"},
    {"common_format_5", "HH:mm", "13:05", "13:05"},
    {"common_format_6", "hh:mm a", "01:05 PM", "01:05 오후"},
    {"year_full", "YYYY", "2024", "2024"},
    {"year_short", "YY", "24", "24"},
    {"month_alpha_full", "MM", "May", "5월"},
    {"month_alpha_short", "M", "May", "5월"},
    {"month_leading_zero", "mm", "05", "05"},
    {"month_no_leading_zero", "m", "5", "5"},
    {"month_index", "Mo", "5th", "5번째"},
    {"day_alpha_full", "DD", "Monday", "월요일"},
    {"day_alpha_short", "D", "Mon", "월"},
    {"day_leading_zero", "dd", "06", "06"},
    {"day_no_leading_zero", "d", "6", "6"},
    {"day_index", "Do", "6th", "6번째"},
    {"hour_24_leading_zero", "HH", "13", "13"},
    {"hour_24_no_leading_zero", "H", "13", "13"},
    {"hour_12_leading_zero", "hh", "01", "01"},
    {"hour_12_no_leading_zero", "h", "1", "1"},
    {"minute_leading_zero", "mm", "05", "05"},
    {"minute_no_leading_zero", "m", "5", "5"},
    {"second_leading_zero", "ss", "09", "09"},
    {"second_no_leading_zero", "s", "9", "9"},
    {"ampm", "AM/PM", "PM", "오후"},
};

TEST(FormatDate, EveryTokenInEnglishAndKorean) {
  // Guards the table's size, so a dropped row fails instead of quietly shrinking the check. The
  // display column is not unique, since mm and m stand for both month and minute, so only raw
  // names round-trip.
  ASSERT_EQ(std::size(kTokenCases), 27u);
  for (const char* tz : {"Asia/Seoul", "America/New_York"}) {
    double instant;
    {
      ScopedDateEnvironment env(tz, "en_US.UTF-8");
      // The instant is taken from the wall time in this zone and reused in the Korean scope below,
      // which keeps the same zone, so both locales format one moment.
      instant = localInstant("2024-05-06 13:05:09");
      for (const auto& c : kTokenCases) {
        EXPECT_EQ(formatDate(instant, token(c.raw)), c.english) << c.raw << " " << tz;
        EXPECT_EQ(dateFormatDisplayToken(token(c.raw)), c.display) << c.raw;
        EXPECT_EQ(dateFormatRawValue(token(c.raw)), c.raw);
      }
    }
    // Created after the English scope's block has ended, so the two environments never overlap.
    ScopedDateEnvironment env(tz, "ko_KR.UTF-8");
    for (const auto& c : kTokenCases) {
      EXPECT_EQ(formatDate(instant, token(c.raw)), c.korean) << c.raw << " " << tz;
    }
  }
}

// In en_GB the 12-hour marker is lower case and September abbreviates to Sept. Midnight is 12 on
// the 12-hour clock and 00 on the 24-hour one, and year_full pads to four digits. 03:30 on the day
// Berlin's clocks skip from 02:00 to 03:00 still exists and gives 3.
TEST(FormatDate, NamesMonthEndsAndMidnight) {
  ScopedDateEnvironment env("Europe/Berlin", "en_GB.UTF-8");
  struct Case {
    const char* local;
    const char* raw;
    const char* expected;
  };
  const Case cases[] = {
      {"2024-02-29 00:00:00", "common_format_4", "Feb 29th, 2024"},
      {"2024-02-29 00:00:00", "common_format_6", "12:00 am"},
      {"2024-02-29 00:00:00", "hour_12_no_leading_zero", "12"},
      {"2024-02-29 00:00:00", "hour_24_leading_zero", "00"},
      {"2024-12-31 23:59:59", "day_alpha_full", "Tuesday"},
      {"2024-12-31 23:59:59", "month_alpha_full", "December"},
      {"2024-12-31 23:59:59", "month_alpha_short", "Dec"},
      {"2024-12-31 23:59:59", "month_index", "12th"},
      {"2024-12-31 23:59:59", "day_index", "31st"},
      {"2024-09-01 12:00:00", "month_alpha_short", "Sept"},
      {"2023-03-22 08:00:00", "common_format_4", "Mar 22nd, 2023"},
      {"2023-03-23 08:00:00", "day_index", "23rd"},
      {"2023-03-11 08:00:00", "day_index", "11th"},
      {"0999-01-01 08:00:00", "year_full", "0999"},
      {"2009-01-01 08:00:00", "year_short", "09"},
      // The year of "common_format_4" has no grouping separator.
      {"9999-12-31 08:00:00", "common_format_4", "Dec 31st, 9999"},
      {"2024-03-31 03:30:00", "hour_24_no_leading_zero", "3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatDate(localInstant(c.local), token(c.raw)), c.expected)
        << c.local << " " << c.raw;
  }
}

// The instant is 03:00 UTC, which is still the 5th in Los Angeles and noon in Seoul. A leading
// colon in TZ is accepted, and each scope's locale names the weekday or month in its own language.
TEST(FormatDate, ReadsTheZoneAndLocaleAtEachCall) {
  double instant;
  {
    ScopedDateEnvironment env("UTC", "en_US.UTF-8");
    instant = localInstant("2024-05-06 03:00:00");
    EXPECT_EQ(formatDate(instant, token("common_format_1")), "2024-05-06");
    EXPECT_EQ(formatDate(instant, token("day_alpha_full")), "Monday");
  }
  {
    ScopedDateEnvironment env("America/Los_Angeles", "en_US.UTF-8");
    EXPECT_EQ(formatDate(instant, token("common_format_1")), "2024-05-05");
    EXPECT_EQ(formatDate(instant, token("day_index")), "5th");
  }
  {
    ScopedDateEnvironment env(":Asia/Seoul", "fr_FR.UTF-8");
    EXPECT_EQ(formatDate(instant, token("common_format_5")), "12:00");
    EXPECT_EQ(formatDate(instant, token("day_alpha_full")), "lundi");
  }
  {
    // The empty TZ is UTC, as for the C library.
    ScopedDateEnvironment env("", "de_DE.UTF-8");
    EXPECT_EQ(formatDate(instant, token("hour_24_leading_zero")), "03");
    EXPECT_EQ(formatDate(instant, token("month_alpha_full")), "Mai");
  }
}

TEST(CurrentLocale, FromTheLocaleVariablesInOrder) {
  const std::pair<const char*, const char*> posix[] = {
      {"ko_KR.UTF-8", "ko_KR"},   {"en_GB", "en_GB"},
      {"de_DE@euro", "de_DE"},    {"C", "en_US_POSIX"},
      {"C.UTF-8", "en_US_POSIX"}, {"POSIX", "en_US_POSIX"},
      {"", "en_US_POSIX"},        {"sr_RS.UTF-8@latin", "sr_RS"},
  };
  // The codeset and the @ modifier are dropped, and C, C.UTF-8, POSIX and the empty name all map
  // to en_US_POSIX.
  for (auto [name, id] : posix) EXPECT_EQ(icuLocaleIdFromPosix(name), id) << name;

  ScopedDateEnvironment env("UTC", "");
  // Keeps the caller's LC_TIME and LANG so they can be put back at the end, or unset if they were
  // absent.
  std::optional<std::string> lcTime, lang;
  if (const char* v = std::getenv("LC_TIME")) lcTime = v;
  if (const char* v = std::getenv("LANG")) lang = v;
  setenv("LC_TIME", "ko_KR.UTF-8", 1);
  setenv("LANG", "fr_FR.UTF-8", 1);
  // LC_TIME beats LANG, an empty LC_TIME counts as unset, and LC_ALL beats both.
  EXPECT_STREQ(currentLocale().getName(), "ko_KR");
  setenv("LC_TIME", "", 1);
  EXPECT_STREQ(currentLocale().getName(), "fr_FR");
  setenv("LC_ALL", "en_GB.UTF-8", 1);
  EXPECT_STREQ(currentLocale().getName(), "en_GB");
  lcTime ? setenv("LC_TIME", lcTime->c_str(), 1) : unsetenv("LC_TIME");
  lang ? setenv("LANG", lang->c_str(), 1) : unsetenv("LANG");
}

// English takes th when the last two digits are 11 to 13, so 111 is 111th while 101 is 101st;
// otherwise a final 1, 2 or 3 gives st, nd or rd. Korean adds 번째 to every number, zero included.
TEST(OrdinalString, EnglishAndKoreanRules) {
  struct Case {
    int64_t n;
    const char* english;
    const char* korean;
  };
  const Case cases[] = {
      {1, "1st", "1번째"},       {2, "2nd", "2번째"},    {3, "3rd", "3번째"},
      {4, "4th", "4번째"},       {11, "11th", "11번째"}, {12, "12th", "12번째"},
      {13, "13th", "13번째"},    {21, "21st", "21번째"}, {22, "22nd", "22번째"},
      {23, "23rd", "23번째"},    {31, "31st", "31번째"}, {101, "101st", "101번째"},
      {111, "111th", "111번째"}, {0, "0th", "0번째"},
  };
  {
    ScopedDateEnvironment env("UTC", "en_US.UTF-8");
    for (const auto& c : cases) EXPECT_EQ(ordinalString(c.n), c.english) << c.n;
  }
  ScopedDateEnvironment env("UTC", "ko_KR.UTF-8");
  for (const auto& c : cases) EXPECT_EQ(ordinalString(c.n), c.korean) << c.n;
}

TEST(DecodeDateFormatToken, ExactRawValuesOnly) {
  // The decoded value is a variant, and day_index decodes to its alternative at index 3. Upper
  // case, a display token, the empty string and a variable kind name all decode to nothing.
  EXPECT_EQ(decodeDateFormatToken("day_index")->value.index(), 3u);
  for (const char* miss : {"DAY_INDEX", "YYYY-MM-DD", "Do", "", "single_line_field"}) {
    EXPECT_FALSE(decodeDateFormatToken(miss).has_value()) << miss;
  }
}

}  // namespace
}  // namespace pv
