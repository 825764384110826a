/*
 * Implements typed reads of JSON members. Every accessor finds the member through one helper that
 * rejects non-objects, then checks the JSON type before extracting, so a wrong type never throws.
 * exactInteger converts only exact whole numbers. parse uses nlohmann's non-throwing mode, and
 * parseObject builds on it.
 */
#include "model/document/JsonReader.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace pv::jsonread {
namespace {

// Returns a pointer into `object`; it is null for a non-object or a missing key.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> string(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  // Returns a copy of the string.
  return value->get_ref<const std::string&>();
}

std::optional<int64_t> integer(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value) return std::nullopt;
  // true reads as 1 and false reads as 0.
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  // Truncates toward zero before the exact check, so 2.9 gives 2 and -2.9 gives -2, while 1e20
  // still fails the range test and gives none.
  if (value->is_number_float()) return exactInteger(std::trunc(value->get<double>()));
  return exactInteger(*value);
}

std::optional<int64_t> exactInteger(const Json& value) {
  // Unsigned first: is_number_integer() also holds for unsigned numbers,
  // whose values above 2^63 - 1 would wrap to negative.
  if (value.is_number_unsigned()) {
    auto number = value.get<uint64_t>();
    // For example, 2^63 stored as unsigned gives none instead of a negative number.
    if (number > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    // NaN fails both comparisons below and is refused; an infinity fails the range test.
    double number = value.get<double>();
    // 2^63 itself is out of range; every whole double below it converts exactly.
    if (number != std::trunc(number) ||
        !(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) {
      return std::nullopt;
    }
    return static_cast<int64_t>(number);
  }
  return std::nullopt;
}

std::optional<bool> boolean(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

const Json* object(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_object() ? value : nullptr;
}

const Json* array(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_array() ? value : nullptr;
}

const Json* arrayOfObjects(const Json& object, std::string_view key) {
  const Json* value = array(object, key);
  if (!value) return nullptr;
  for (const auto& element : *value) {
    if (!element.is_object()) return nullptr;
  }
  return value;
}

std::optional<Json> parse(std::string_view text) {
  // With no callback and exceptions off, invalid text yields a discarded value instead of
  // throwing.
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

Json parseObject(std::string_view text) {
  auto parsed = parse(text);
  // An array, a scalar or invalid text all become the empty object.
  if (!parsed || !parsed->is_object()) return Json::object();
  return std::move(*parsed);
}

}  // namespace pv::jsonread
