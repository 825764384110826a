/*
 * Keeps typed values by key in two DefaultsStore domains: a standard one in "defaults.json" under
 * the user's config folder, and an app-group one in a file named by the build's suite name.
 * Getters read the stored JSON and return none unless its type fits the request. Setters hand a
 * JSON value to the store, which writes its file on each change. Dates are stored as a count in a
 * double. Text arrays and JSON arrays are stored as JSON text inside a text value.
 */
#include "model/defaults/UserDefaultUtil.h"

#include <iostream>

#include "platform/Directories.h"

#ifndef PV_IS_PRODUCTION_BUILD
// A build that does not define this uses the development suite name.
#define PV_IS_PRODUCTION_BUILD 0
#endif

namespace pv {
namespace {

// None when configHome finds no folder. The standard store then keeps its values in memory only,
// and the group store falls back to the standard one.
std::optional<std::filesystem::path> defaultsFile(const std::string& name) {
  auto config = configHome();
  if (!config) return std::nullopt;
  return *config / "pravik" / (name + ".json");
}

std::string key(UserDefaultUtil::Key k) { return std::string(rawValue(k)); }

// The parser's description of why the text is not JSON, found without
// exceptions by a second pass that builds nothing.
std::string parseErrorOf(const std::string& text) {
  struct ErrorOnly final : nlohmann::json_sax<Json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Returning false stops the parse here, so sax_parse returns false instead of throwing.
    bool parse_error(std::size_t, const std::string&, const Json::exception& error) override {
      message = error.what();
      return false;
    }
    std::string message;
  } handler;
  Json::sax_parse(text, &handler);
  return handler.message;
}

// Integers read as doubles too, so an integer beyond 2^53 may come back rounded.
std::optional<double> number(const Json& value) {
  if (value.is_number()) return value.get<double>();
  return std::nullopt;
}

}  // namespace

// One value that is not an exact integer makes the whole result none; nothing is skipped. An empty
// dictionary gives an empty map.
std::optional<std::map<std::string, int64_t>> castToIntDictionary(
    const DefaultsDictionary& dictionary) {
  std::map<std::string, int64_t> result;
  for (const auto& [k, value] : dictionary) {
    auto integer = jsonread::exactInteger(value);
    if (!integer) return std::nullopt;
    result.emplace(k, *integer);
  }
  return result;
}

DefaultsStore& UserDefaultUtil::standardDefaults() {
  // Built once, on the first call; every later call shares it.
  static DefaultsStore store(defaultsFile("defaults"));
  return store;
}

const char* UserDefaultUtil::appGroupSuiteName() {
  return PV_IS_PRODUCTION_BUILD ? "group.dorvane.Lunfar" : "group.dorvane.Lunfar.Dev";
}

DefaultsStore& UserDefaultUtil::appGroupDefaults() {
  // Built once. A store made here lives until the program exits. Without a config folder, group
  // keys land in the standard store and its file.
  static DefaultsStore* store = [] {
    auto file = defaultsFile(appGroupSuiteName());
    return file ? new DefaultsStore(file) : &standardDefaults();
  }();
  return *store;
}

bool UserDefaultUtil::set(Key k, Json value) {
  return standardDefaults().set(key(k), std::move(value));
}

std::optional<int64_t> UserDefaultUtil::getInteger(Key k) {
  auto value = standardDefaults().object(key(k));
  return value ? jsonread::exactInteger(*value) : std::nullopt;
}

std::optional<std::map<std::string, int64_t>> UserDefaultUtil::getIntDictionary(Key k) {
  auto dictionary = getDictionary(k);
  return dictionary ? castToIntDictionary(*dictionary) : std::nullopt;
}

std::optional<bool> UserDefaultUtil::getBool(Key k) {
  auto value = standardDefaults().object(key(k));
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<double> UserDefaultUtil::getDouble(Key k) {
  auto value = standardDefaults().object(key(k));
  // Accepts any JSON number, so a value stored by setInteger also reads here.
  return value ? number(*value) : std::nullopt;
}

std::optional<float> UserDefaultUtil::getFloat(Key k) {
  auto value = getDouble(k);
  if (!value) return std::nullopt;
  return static_cast<float>(*value);
}

std::optional<DefaultsData> UserDefaultUtil::getData(Key k) {
  auto value = standardDefaults().object(key(k));
  if (!value || !value->is_binary()) return std::nullopt;
  const auto& bytes = value->get_binary();
  return DefaultsData(bytes.begin(), bytes.end());
}

// Turns the stored number back into a double duration, the counterpart of setDate's count.
std::optional<DefaultsDate> UserDefaultUtil::getDate(Key k) {
  auto seconds = getDouble(k);
  if (!seconds) return std::nullopt;
  return DefaultsDate(std::chrono::duration<double>(*seconds));
}

std::optional<DefaultsArray> UserDefaultUtil::getArray(Key k) {
  auto value = standardDefaults().object(key(k));
  if (!value || !value->is_array()) return std::nullopt;
  return DefaultsArray(value->begin(), value->end());
}

std::optional<DefaultsDictionary> UserDefaultUtil::getDictionary(Key k) {
  auto value = standardDefaults().object(key(k));
  if (!value || !value->is_object()) return std::nullopt;
  return value->get<DefaultsDictionary>();
}

std::optional<std::string> UserDefaultUtil::getText(Key k) {
  auto value = standardDefaults().object(key(k));
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The value is a text holding a JSON array of strings. For example, ["a","b"] gives {"a","b"},
// while ["a",1], a missing value, unparsable text or a non-array all give an empty list.
std::vector<std::string> UserDefaultUtil::getTextArray(Key k) {
  auto text = getText(k);
  if (!text) return {};
  auto parsed = jsonread::parse(*text);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<std::string> texts;
  for (const auto& element : *parsed) {
    if (!element.is_string()) return {};
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

bool UserDefaultUtil::setInteger(int64_t value, Key k) { return set(k, value); }
bool UserDefaultUtil::setBool(bool value, Key k) { return set(k, value); }
bool UserDefaultUtil::setDouble(double value, Key k) { return set(k, value); }
bool UserDefaultUtil::setFloat(float value, Key k) { return set(k, static_cast<double>(value)); }
bool UserDefaultUtil::setText(const std::string& value, Key k) { return set(k, value); }
bool UserDefaultUtil::setData(const DefaultsData& value, Key k) {
  return set(k, Json::binary(value));
}
bool UserDefaultUtil::setArray(const DefaultsArray& value, Key k) { return set(k, Json(value)); }
bool UserDefaultUtil::setDictionary(const DefaultsDictionary& value, Key k) {
  return set(k, Json(value));
}
bool UserDefaultUtil::setIntDictionary(const std::map<std::string, int64_t>& value, Key k) {
  return set(k, Json(value));
}
bool UserDefaultUtil::setDate(DefaultsDate value, Key k) {
  return set(k, value.time_since_epoch().count());
}

void UserDefaultUtil::remove(Key k) { standardDefaults().remove(key(k)); }

// dump throws on text that is not UTF-8. The message goes to `error` when one is given.
std::optional<std::string> UserDefaultUtil::compactJSON(const Json& value, std::string* error) {
  try {
    return value.dump();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

// set already writes the file. synchronize writes it once more, which repeats a write that failed.
// Both results are ignored.
void UserDefaultUtil::setGroupText(const std::string& value, Key k) {
  appGroupDefaults().set(key(k), value);
  appGroupDefaults().synchronize();
}

std::optional<std::string> UserDefaultUtil::getGroupText(Key k) {
  auto value = appGroupDefaults().object(key(k));
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

void UserDefaultUtil::removeGroup(Key k) {
  appGroupDefaults().remove(key(k));
  appGroupDefaults().synchronize();
}

// Stored under a raw name rather than a Key, as two-space indented text. When dump throws, the
// reason is printed and nothing is stored.
void UserDefaultUtil::setJSONArray(const std::vector<Json>& objects, const std::string& name) {
  std::string text;
  try {
    text = Json(objects).dump(2);
  } catch (const std::exception& e) {
    std::cout << "Error converting JSON array to string: " << e.what() << std::endl;
    return;
  }
  appGroupDefaults().set(name, text);
}

// Parses without exceptions. Unparsable text, a non-array, or any element that is not an object
// gives an empty list.
std::vector<Json> UserDefaultUtil::getJSONArray(const std::string& name) {
  auto value = appGroupDefaults().object(name);
  if (!value || !value->is_string()) return {};
  const auto& text = value->get_ref<const std::string&>();
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    std::cout << "Error parsing JSON string: " << parseErrorOf(text) << std::endl;
    return {};
  }
  if (!parsed.is_array()) return {};
  for (const auto& element : parsed) {
    if (!element.is_object()) return {};
  }
  return std::vector<Json>(parsed.begin(), parsed.end());
}

}  // namespace pv
