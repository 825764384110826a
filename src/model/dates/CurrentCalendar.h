#pragma once

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>
#include <string_view>

namespace pv {

// The user's current time zone, locale and calendar, read from the
// environment at every call: dates follow a change of TZ or of the locale
// variables without a restart, which ICU's process-wide defaults would not.

// The ICU locale id for a POSIX locale name ("ko_KR.UTF-8" -> "ko_KR"; "C"
// and "POSIX" -> "en_US_POSIX"); the empty name also gives "en_US_POSIX".
std::string icuLocaleIdFromPosix(std::string_view posixName);

// From LC_ALL, else LC_TIME, else LANG (the first one set and not empty).
icu::Locale currentLocale();

// From TZ when it names a zone (an Olson id, with or without the leading
// ':', or a path into a zoneinfo folder; the empty TZ is UTC), otherwise the
// system's zone.
std::unique_ptr<icu::TimeZone> currentTimeZone();

// The locale's calendar (its kind and first weekday) in the current zone;
// wall-clock times that a change of offset skips resolve to the next time
// that exists, and those that occur twice to their first occurrence. Null
// only when ICU cannot make a calendar at all.
std::unique_ptr<icu::Calendar> currentCalendar();

}  // namespace pv
