/*
 * Stores values of arbitrary type in the user defaults. setCodable turns a value into nlohmann
 * JSON, writes the compact text and stores it as bytes, and getCodable reads those bytes back
 * through jsonread::parse and the type's from_json. setAny picks a typed setter at compile time
 * through an if-constexpr ladder, and it calls itself again to unwrap a Json scalar into a C++
 * type. When no branch fits, it falls back to describe, which streams the value or formats its
 * elements as a bracketed list. Every write ends in the typed setters of UserDefaultUtil, so key
 * handling stays theirs.
 */
#pragma once

// The member templates of UserDefaultUtil that store values of any type;
// only the callers that store such values include this header.

#include <nlohmann/json.hpp>

#include <concepts>
#include <iostream>
#include <limits>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/defaults/UserDefaultUtil.h"

namespace pv {

template <typename T>
bool UserDefaultUtil::setCodable(const T& value, Key key) {
  // Filled either by compactJSON or by the catch below, so the logged line always carries some
  // reason.
  std::string error;
  std::optional<std::string> text;
  try {
    // Building Json(value) can throw from the type's to_json; the catch turns that into the same
    // failed, logged path as a serialiser error.
    text = compactJSON(Json(value), &error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!text) {
    std::cout << "UserDefaultUtil setCodable encode error: " << error << std::endl;
    return false;
  }
  // Kept as the bytes of the text rather than as text, so only getData, and through it getCodable,
  // reads it back.
  return setData(DefaultsData(text->begin(), text->end()), key);
}

template <typename T>
std::optional<T> UserDefaultUtil::getCodable(Key key) {
  // A key that holds text or another type gives none here, so a value written by setText is never
  // decoded as JSON.
  auto data = getData(key);
  if (!data) return std::nullopt;
  // The bytes are viewed as characters without a copy; text that is not JSON gives none instead of
  // throwing.
  auto parsed =
      jsonread::parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  if (!parsed) return std::nullopt;
  try {
    // A stored value of another shape makes from_json throw; the catch turns that into none.
    return parsed->template get<T>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace defaults_detail {

// Map-like types whose keys read as text and whose values build a Json; setAny stores them as
// dictionaries.
template <typename T>
concept TextKeyedMap = requires {
  typename T::key_type;
  typename T::mapped_type;
}
&&std::is_convertible_v<const typename T::key_type&, std::string_view>&&
    std::is_constructible_v<Json, const typename T::mapped_type&>;

// Any range without a key_type whose elements build a Json. Maps are excluded so they reach
// TextKeyedMap or the fallback. Text never gets here, because setAny checks it first.
template <typename T>
concept JsonList = std::ranges::range<T> && !requires {
  typename T::key_type;
}
&&std::is_constructible_v<Json, const std::ranges::range_value_t<T>&>;

}  // namespace defaults_detail

template <typename T>
void UserDefaultUtil::setAny(const T& value, Key key) {
  // Text must come first, because std::string is also a range of characters.
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    setText(std::string(std::string_view(value)), key);
  } else if constexpr (std::same_as<T, bool>) {
    // Checked before the integers, which a C++ bool would also match.
    setBool(value, key);
  } else if constexpr (std::integral<T>) {
    // An unsigned value beyond the integers has no integer form.
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
      // For example, a uint64_t of 9223372036854775808 is one above INT64_MAX and is stored as
      // that text, while 9223372036854775807 is stored as an integer.
      if (value > static_cast<T>(std::numeric_limits<int64_t>::max())) {
        setText(std::to_string(value), key);
        return;
      }
    }
    // For signed types and for narrower unsigned types, this cast is exact.
    setInteger(static_cast<int64_t>(value), key);
  } else if constexpr (std::same_as<T, double>) {
    setDouble(value, key);
  } else if constexpr (std::same_as<T, float>) {
    setFloat(value, key);
  } else if constexpr (std::same_as<T, DefaultsData>) {
    setData(value, key);
  } else if constexpr (std::same_as<T, DefaultsDate>) {
    setDate(value, key);
  } else if constexpr (std::same_as<T, Json>) {
    // Scalars are unwrapped and passed back through setAny, so they follow the C++ branches above.
    // A JSON unsigned number above INT64_MAX therefore also ends up as text.
    switch (value.type()) {
      case Json::value_t::array:
        // Elements stay Json values, so nested arrays and objects are kept as they are.
        setArray(DefaultsArray(value.begin(), value.end()), key);
        return;
      case Json::value_t::object:
        setDictionary(value.template get<DefaultsDictionary>(), key);
        return;
      case Json::value_t::string:
        return setAny(value.template get<std::string>(), key);
      case Json::value_t::boolean:
        return setAny(value.template get<bool>(), key);
      case Json::value_t::number_integer:
        return setAny(value.template get<int64_t>(), key);
      case Json::value_t::number_unsigned:
        return setAny(value.template get<uint64_t>(), key);
      case Json::value_t::binary:
        setData(DefaultsData(value.get_binary().begin(), value.get_binary().end()), key);
        return;
      case Json::value_t::number_float:
        return setAny(value.template get<double>(), key);
      // Null and any other remaining type are stored as their dump text, such as "null".
      default:
        setText(value.dump(), key);
        return;
    }
  } else if constexpr (defaults_detail::JsonList<T>) {
    DefaultsArray elements;
    for (const auto& element : value) elements.emplace_back(element);
    setArray(elements, key);
  } else if constexpr (defaults_detail::TextKeyedMap<T>) {
    DefaultsDictionary members;
    // emplace keeps the first of any keys that become equal text.
    for (const auto& [k, v] : value) members.emplace(std::string(std::string_view(k)), Json(v));
    setDictionary(members, key);
  } else {
    // A dictionary without text keys has no JSON object form: it is described.
    if constexpr (std::is_constructible_v<Json, const T&> && !requires { typename T::key_type; }) {
      // Only types that Json can build, maps excluded, try the JSON-data form, for example a
      // struct whose to_json gives an object.
      std::optional<std::string> text;
      try {
        Json json(value);
        // A to_json that yields a scalar does not count, and any failure here falls through
        // silently to the description.
        if (json.is_object() || json.is_array()) text = compactJSON(json, nullptr);
      } catch (const std::exception&) {
      }
      if (text) {
        setData(DefaultsData(text->begin(), text->end()), key);
        return;
      }
    }
    setText(describe(value), key);
  }
}

template <typename T>
std::string UserDefaultUtil::describe(const T& value) {
  std::ostringstream out;
  // A streamable value is written through its own operator<<.
  if constexpr (requires { out << value; }) {
    out << value;
  } else if constexpr (requires {
                         value.begin()->first;
                         value.begin()->second;
                       }) {
    // Pairs appear as "key: value" separated by commas; a map of a→1 and b→2 gives "[a: 1, b: 2]".
    out << "[";
    bool first = true;
    for (const auto& [k, v] : value) {
      out << (first ? "" : ", ") << describe(k) << ": " << describe(v);
      first = false;
    }
    out << "]";
  } else if constexpr (requires {
                         value.begin();
                         value.end();
                       }) {
    // Other ranges give "[1, 2, 3]". Elements are described in turn, so nested containers nest
    // brackets.
    out << "[";
    bool first = true;
    for (const auto& element : value) {
      out << (first ? "" : ", ") << describe(element);
      first = false;
    }
    out << "]";
  } else {
    out << "<value>";
  }
  return out.str();
}

}  // namespace pv
