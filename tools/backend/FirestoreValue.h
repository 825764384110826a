#pragma once

#include <nlohmann/json.hpp>

#include "model/document/JsonReader.h"

namespace pv::backend {

// Firestore's typed REST form of a JSON value: 5 -> {"integerValue": "5"},
// objects -> {"mapValue": {"fields": ...}}, arrays -> {"arrayValue": ...}.
Json firestoreValue(const Json& value);

// The typed "fields" of a document made from a JSON object's members.
Json firestoreFields(const Json& object);

}  // namespace pv::backend
