/*
 * Converts plain JSON into Firestore's typed REST value form. Each JSON kind maps to one tagged
 * wrapper, and firestoreValue and firestoreFields call each other, so nested arrays and objects
 * come out as arrayValue and mapValue trees of any depth.
 */
#include "backend/FirestoreValue.h"

#include <cstdint>
#include <string>

namespace pv::backend {

Json firestoreValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return {{"nullValue", nullptr}};
    case Json::value_t::boolean:
      return {{"booleanValue", value.get<bool>()}};
    // 64-bit integers travel as decimal strings, for example -7 becomes {"integerValue": "-7"}.
    // Signed and unsigned values are each read with their own type, so values above the int64_t
    // maximum keep every digit.
    case Json::value_t::number_integer:
      return {{"integerValue", std::to_string(value.get<int64_t>())}};
    case Json::value_t::number_unsigned:
      return {{"integerValue", std::to_string(value.get<uint64_t>())}};
    case Json::value_t::number_float:
      return {{"doubleValue", value.get<double>()}};
    case Json::value_t::string:
      return {{"stringValue", value.get<std::string>()}};
    case Json::value_t::array: {
      Json values = Json::array();
      for (const auto& element : value) values.push_back(firestoreValue(element));
      return {{"arrayValue", {{"values", values}}}};
    }
    case Json::value_t::object:
      return {{"mapValue", {{"fields", firestoreFields(value)}}}};
    // Any remaining kind, such as binary or discarded, is written as nullValue.
    default:
      return {{"nullValue", nullptr}};
  }
}

Json firestoreFields(const Json& object) {
  Json fields = Json::object();
  // Each member key is kept as written, and each value is converted recursively through
  // firestoreValue.
  for (const auto& [key, member] : object.items()) fields[key] = firestoreValue(member);
  return fields;
}

}  // namespace pv::backend
