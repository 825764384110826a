#include "model/dates/CurrentCalendar.h"

#include <cstdlib>

namespace pv {

namespace {

const char* nonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

std::string icuLocaleIdFromPosix(std::string_view posixName) {
  // "language_TERRITORY.codeset@modifier": ICU wants only the first part.
  std::string_view name = posixName.substr(0, posixName.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return "en_US_POSIX";
  return std::string(name);
}

icu::Locale currentLocale() {
  const char* name = nonEmptyEnv("LC_ALL");
  if (!name) name = nonEmptyEnv("LC_TIME");
  if (!name) name = nonEmptyEnv("LANG");
  icu::Locale locale(icuLocaleIdFromPosix(name ? name : "").c_str());
  if (locale.isBogus()) return icu::Locale("en_US_POSIX");
  return locale;
}

std::unique_ptr<icu::TimeZone> currentTimeZone() {
  if (const char* tz = std::getenv("TZ")) {
    std::string_view id(tz);
    if (id.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone("UTC"));
    if (id.front() == ':') id.remove_prefix(1);
    if (auto pos = id.find("zoneinfo/"); id.starts_with('/') && pos != std::string_view::npos) {
      id.remove_prefix(pos + 9);
    }
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(id.data(), static_cast<int32_t>(id.size())))));
    if (zone && *zone != icu::TimeZone::getUnknown()) return zone;
  }
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
}

std::unique_ptr<icu::Calendar> currentCalendar() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(currentTimeZone().release(), currentLocale(), status));
  if (U_FAILURE(status) || !calendar) return nullptr;
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  return calendar;
}

}  // namespace pv
