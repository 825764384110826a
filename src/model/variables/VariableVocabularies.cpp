/*
 * Splits the date units into their plural and singular halves and converts date format tokens to
 * and from their raw text.
 */
#include "model/variables/VariableVocabularies.h"

namespace pv {

namespace {

constexpr auto kAllUnits = allCases<DateUnit>();
// The halves of eight hold only while there are sixteen cases, so adding a unit stops the build
// here.
static_assert(kAllUnits.size() == 16);

}  // namespace

// The spans view a namespace-scope constant, so they stay valid for the whole program.
std::span<const DateUnit> pluralDateUnits() { return std::span(kAllUnits).first(8); }

std::span<const DateUnit> singularDateUnits() { return std::span(kAllUnits).last(8); }

std::string_view rawValue(const DateFormat& token) {
  return std::visit([](auto value) { return rawValue(value); }, token.value);
}

std::optional<DateFormat> dateFormatFromRawValue(std::string_view text) {
  if (auto v = fromRawValue<DateFormat::Common>(text)) return DateFormat{*v};
  if (auto v = fromRawValue<DateFormat::Year>(text)) return DateFormat{*v};
  if (auto v = fromRawValue<DateFormat::Month>(text)) return DateFormat{*v};
  if (auto v = fromRawValue<DateFormat::Day>(text)) return DateFormat{*v};
  if (auto v = fromRawValue<DateFormat::Time>(text)) return DateFormat{*v};
  return std::nullopt;
}

}  // namespace pv
