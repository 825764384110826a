#pragma once

#include <unicode/smpdtfmt.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "model/dates/CurrentCalendar.h"

namespace pv::testing {

// Sets TZ and LC_ALL for the life of the object and puts back what was there.
class ScopedDateEnvironment {
 public:
  ScopedDateEnvironment(const char* tz, const char* locale) {
    save("TZ", savedTz_);
    save("LC_ALL", savedLocale_);
    setenv("TZ", tz, 1);
    setenv("LC_ALL", locale, 1);
  }
  ~ScopedDateEnvironment() {
    restore("TZ", savedTz_);
    restore("LC_ALL", savedLocale_);
  }
  ScopedDateEnvironment(const ScopedDateEnvironment&) = delete;
  ScopedDateEnvironment& operator=(const ScopedDateEnvironment&) = delete;

 private:
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* value = std::getenv(name)) slot = value;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      setenv(name, slot->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> savedTz_;
  std::optional<std::string> savedLocale_;
};

// The instant (seconds since 1970) of a local wall-clock time in the current
// zone, written "yyyy-MM-dd HH:mm:ss"; a time that occurs twice counts at its
// first occurrence, unless the text names its offset ("... +12:45").
inline double localInstant(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const char* pattern = text.size() > 19 ? "yyyy-MM-dd HH:mm:ss xxx" : "yyyy-MM-dd HH:mm:ss";
  icu::SimpleDateFormat parser(icu::UnicodeString(pattern), icu::Locale("en_US_POSIX"), status);
  parser.adoptCalendar(currentCalendar().release());
  parser.setLenient(false);
  UDate millis = parser.parse(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) std::abort();
  return millis / 1000.0;
}

// The local wall-clock time of an instant with its weekday and zone offset,
// "yyyy-MM-dd HH:mm:ss EEE xxx", so that a failing case shows the whole date.
inline std::string localText(double instant) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat formatter(icu::UnicodeString("yyyy-MM-dd HH:mm:ss EEE xxx"),
                                  icu::Locale("en_US_POSIX"), status);
  formatter.adoptCalendar(currentCalendar().release());
  icu::UnicodeString out;
  formatter.format(instant * 1000.0, out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

}  // namespace pv::testing
