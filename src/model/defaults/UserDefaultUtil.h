#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
  // stored as the data of its JSON encoding. Defined in
  // UserDefaultUtilCodable.h, which only their callers include.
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

}  // namespace pv
