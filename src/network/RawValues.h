#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace pv {

// The texts of an enumeration with text raw values, in case order:
// specialise with `static constexpr std::array<const char*, N> names`.
template <typename E>
struct RawValues;

template <typename E>
const char* rawValue(E value) {
  return RawValues<E>::names[static_cast<size_t>(value)];
}

// Only an exact, case-sensitive match of a whole raw value gives a case.
template <typename E>
std::optional<E> fromRawValue(std::string_view text) {
  const auto& names = RawValues<E>::names;
  for (size_t i = 0; i < names.size(); ++i)
    if (text == names[i]) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace pv
