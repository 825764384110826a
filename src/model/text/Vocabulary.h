#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

// Enumerations with text raw values: the texts that stand in stored and
// exchanged data, read and written unchanged.
//
// Every such enumeration has a `VocabularyTraits` specialisation listing its
// cases in declaration order with their raw values (`PV_VOCABULARY`).
// `rawValue(value)` gives the text; `fromRawValue<E>(text)` the case whose raw
// value is exactly the whole text (case-sensitive, no trimming), or none.
// `allCases<E>()` exists only for the vocabularies that offer such a list.
// Two values are equal exactly when their raw values are, since the raw
// values of one enumeration are distinct.

namespace pv {

template <class E>
struct VocabularyTraits;

template <class E>
concept Vocabulary = requires {
  VocabularyTraits<E>::kEntries;
  { VocabularyTraits<E>::kHasAllCases } -> std::convertible_to<bool>;
};

#define PV_VOCABULARY(E, hasAllCases, ...)                                                         \
  template <>                                                                                      \
  struct VocabularyTraits<E> {                                                                     \
    static constexpr bool kHasAllCases = hasAllCases;                                              \
    static constexpr auto kEntries = std::to_array<std::pair<E, std::string_view>>({__VA_ARGS__}); \
  }

template <Vocabulary E>
constexpr std::string_view rawValue(E value) {
  for (const auto& [entry, text] : VocabularyTraits<E>::kEntries) {
    if (entry == value) return text;
  }
  return {};
}

template <Vocabulary E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
  for (const auto& [entry, raw] : VocabularyTraits<E>::kEntries) {
    if (raw == text) return entry;
  }
  return std::nullopt;
}

template <Vocabulary E>
requires(VocabularyTraits<E>::kHasAllCases) constexpr auto allCases() {
  constexpr auto& entries = VocabularyTraits<E>::kEntries;
  std::array<E, entries.size()> cases{};
  for (std::size_t i = 0; i < entries.size(); ++i) cases[i] = entries[i].first;
  return cases;
}

}  // namespace pv

namespace std {
// The hash of a vocabulary value is the hash of its raw value.
template <pv::Vocabulary E>
struct hash<E> {
  size_t operator()(E value) const noexcept { return hash<string_view>{}(pv::rawValue(value)); }
};
}  // namespace std
