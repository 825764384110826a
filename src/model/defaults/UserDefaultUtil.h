#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/defaults/DefaultsStore.h"
#include "model/document/JsonReader.h"
#include "model/variables/VariableVocabularies.h"

namespace pv {

using DefaultsData = std::vector<uint8_t>;
using DefaultsArray = std::vector<Json>;
using DefaultsDictionary = std::map<std::string, Json>;
// Seconds since 1970-01-01 00:00:00 UTC, the fraction kept.
using DefaultsDate =
    std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

// The values only when every one is exactly an integer (3 or 3.0, not 1.5,
// true or "3"); otherwise none, keeping no part of the input.
std::optional<std::map<std::string, int64_t>> castToIntDictionary(
    const DefaultsDictionary& dictionary);

// Typed access to the user defaults under a fixed set of keys, over the
// standard defaults and the app-group suite. Reads never fail: a missing key
// or a value of another type gives none.
class UserDefaultUtil {
 public:
  enum class Key {
    isAppFirstlaunched,
    didAddPreviewData,
    didFinishOnboarding,
    didFinishWalkThrough,
    didFinishWalkThroughForSendNotes,
    didInitiallySaveCategoryWidgetDataNewUserDefault,
    lastUpdatedAbbrs,
    lastUpdatedNotes,
  };

  UserDefaultUtil() = delete;

  static DefaultsStore& standardDefaults();
  // The app-group suite, or the standard defaults when the suite has no place.
  static DefaultsStore& appGroupDefaults();
  static const char* appGroupSuiteName();

  // Standard defaults.
  static std::optional<int64_t> getInteger(Key key);
  static std::optional<std::map<std::string, int64_t>> getIntDictionary(Key key);
  static std::optional<bool> getBool(Key key);
  static std::optional<double> getDouble(Key key);
  static std::optional<float> getFloat(Key key);
  static std::optional<DefaultsData> getData(Key key);
  static std::optional<DefaultsDate> getDate(Key key);
  static std::optional<DefaultsArray> getArray(Key key);
  static std::optional<DefaultsDictionary> getDictionary(Key key);
  static std::optional<std::string> getText(Key key);
  // The stored text parsed as a JSON array of texts; empty on any failure.
  static std::vector<std::string> getTextArray(Key key);

  static bool setInteger(int64_t value, Key key);
  static bool setBool(bool value, Key key);
  static bool setDouble(double value, Key key);
  static bool setFloat(float value, Key key);
  static bool setText(const std::string& value, Key key);
  static bool setData(const DefaultsData& value, Key key);
  static bool setArray(const DefaultsArray& value, Key key);
  static bool setDictionary(const DefaultsDictionary& value, Key key);
  static bool setIntDictionary(const std::map<std::string, int64_t>& value, Key key);
  static bool setDate(DefaultsDate value, Key key);
  static void remove(Key key);

  // A value of any type whose JSON form nlohmann knows (to_json / from_json),
  // stored as the data of its JSON encoding.
  template <typename T>
  static bool setCodable(const T& value, Key key);
  template <typename T>
  static std::optional<T> getCodable(Key key);

  // Stores a value of any type under the first form that fits: text,
  // Boolean, integer, double, float, data, date, array, dictionary, a JSON
  // object or array as its JSON data, else its textual description.
  template <typename T>
  static void setAny(const T& value, Key key);

  // App-group suite.
  static void setGroupText(const std::string& value, Key key);
  static std::optional<std::string> getGroupText(Key key);
  static void removeGroup(Key key);
  // An array of JSON objects as pretty-printed JSON text under a free key.
  static void setJSONArray(const std::vector<Json>& objects, const std::string& key);
  // Empty unless the stored text is a JSON array of objects.
  static std::vector<Json> getJSONArray(const std::string& key);

 private:
  static bool set(Key key, Json value);
  // The JSON text of a value, or the serialiser's error.
  static std::optional<std::string> compactJSON(const Json& value, std::string* error);
  template <typename T>
  static std::string describe(const T& value);
};

template <>
struct VocabularyTraits<UserDefaultUtil::Key> {
  using K = UserDefaultUtil::Key;
  static constexpr bool kHasAllCases = false;
  static constexpr auto kEntries = std::to_array<std::pair<K, std::string_view>>({
      {K::isAppFirstlaunched, "isAppFirstlaunched"},
      {K::didAddPreviewData, "didAddPreviewData"},
      {K::didFinishOnboarding, "didFinishOnboarding"},
      {K::didFinishWalkThrough, "didFinishWalkThrough"},
      {K::didFinishWalkThroughForSendNotes, "didFinishWalkThroughForSendNotes"},
      {K::didInitiallySaveCategoryWidgetDataNewUserDefault,
       "didInitiallySaveCategoryWidgetDataNewUserDefault"},
      {K::lastUpdatedAbbrs, "lastUpdatedAbbrs"},
      {K::lastUpdatedNotes, "lastUpdatedNotes"},
  });
};

template <typename T>
bool UserDefaultUtil::setCodable(const T& value, Key key) {
  std::string error;
  std::optional<std::string> text;
  try {
    text = compactJSON(Json(value), &error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!text) {
    std::cout << "UserDefaultUtil setCodable encode error: " << error << std::endl;
    return false;
  }
  return setData(DefaultsData(text->begin(), text->end()), key);
}

template <typename T>
std::optional<T> UserDefaultUtil::getCodable(Key key) {
  auto data = getData(key);
  if (!data) return std::nullopt;
  auto parsed =
      jsonread::parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  if (!parsed) return std::nullopt;
  try {
    return parsed->template get<T>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace defaults_detail {

template <typename T>
concept TextKeyedMap = requires {
  typename T::key_type;
  typename T::mapped_type;
}
&&std::is_convertible_v<const typename T::key_type&, std::string_view>&&
    std::is_constructible_v<Json, const typename T::mapped_type&>;

template <typename T>
concept JsonList = std::ranges::range<T> && !requires {
  typename T::key_type;
}
&&std::is_constructible_v<Json, const std::ranges::range_value_t<T>&>;

}  // namespace defaults_detail

template <typename T>
void UserDefaultUtil::setAny(const T& value, Key key) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    setText(std::string(std::string_view(value)), key);
  } else if constexpr (std::same_as<T, bool>) {
    // Checked before the integers, which a C++ bool would also match.
    setBool(value, key);
  } else if constexpr (std::integral<T>) {
    // An unsigned value beyond the integers has no integer form.
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
      if (value > static_cast<T>(std::numeric_limits<int64_t>::max())) {
        setText(std::to_string(value), key);
        return;
      }
    }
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
    switch (value.type()) {
      case Json::value_t::array:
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
    for (const auto& [k, v] : value) members.emplace(std::string(std::string_view(k)), Json(v));
    setDictionary(members, key);
  } else {
    // A dictionary without text keys has no JSON object form: it is described.
    if constexpr (std::is_constructible_v<Json, const T&> && !requires { typename T::key_type; }) {
      std::optional<std::string> text;
      try {
        Json json(value);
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
  if constexpr (requires { out << value; }) {
    out << value;
  } else if constexpr (requires {
                         value.begin()->first;
                         value.begin()->second;
                       }) {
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
