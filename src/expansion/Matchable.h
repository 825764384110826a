#pragma once

#include <concepts>

namespace pv {

// Something that can be tested against a pattern of its own kind.
template <typename T>
concept Matchable = requires(const T& value, const typename T::Pattern& pattern) {
  { value.matches(pattern) } -> std::convertible_to<bool>;
};

}  // namespace pv
