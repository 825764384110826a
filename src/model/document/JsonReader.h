#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pv {

using Json = nlohmann::json;

// Typed reads of one member of a JSON object. A member of another JSON type
// counts as absent, as does any member of a value that is not an object.
namespace jsonread {

// Only a JSON string.
std::optional<std::string> string(const Json& object, std::string_view key);

// A whole number from a JSON number (a fraction is dropped) or a JSON
// boolean (0 or 1). A number outside the 64-bit range reads as absent.
std::optional<int64_t> integer(const Json& object, std::string_view key);

// A number that is exactly a whole number within 64 bits (3 or 3.0, not
// 1.5); a boolean or any other type is none. Takes the value itself.
std::optional<int64_t> exactInteger(const Json& value);

// Only a JSON boolean.
std::optional<bool> boolean(const Json& object, std::string_view key);

// Only a JSON object or a JSON array; the pointer lives as long as `object`.
const Json* object(const Json& object, std::string_view key);
const Json* array(const Json& object, std::string_view key);
// Only a JSON array whose every element is an object.
const Json* arrayOfObjects(const Json& object, std::string_view key);

// Parses JSON text without exceptions; invalid text gives none.
std::optional<Json> parse(std::string_view text);

// The text parsed when it is a JSON object, else the empty object.
Json parseObject(std::string_view text);

}  // namespace jsonread
}  // namespace pv
