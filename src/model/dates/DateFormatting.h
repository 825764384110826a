#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/variables/VariableVocabularies.h"

namespace pv {

// Instants are seconds since 1970-01-01 00:00 UTC, with the fraction, as the
// clock gives them. Every call reads the user's current locale, time zone and
// calendar afresh.

// The instant written as the token says, by its Unicode date pattern.
std::string formatDate(double instant, const DateFormat& token);

// n as an ordinal number in the user's locale ("6th" in English); the plain
// decimal digits when the locale has no ordinal rules.
std::string ordinalString(int64_t n);

// The token whose raw value is exactly the text, or none.
std::optional<DateFormat> decodeDateFormatToken(std::string_view text);

// The token's raw value ("common_format_1").
std::string dateFormatRawValue(const DateFormat& token);

// The text a token chip shows in the editor ("YYYY-MM-DD"). Several tokens
// share one, so it identifies no token.
std::string dateFormatDisplayToken(const DateFormat& token);

}  // namespace pv
