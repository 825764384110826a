#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/document/JsonReader.h"
#include "model/variables/VariableVocabularies.h"

namespace pv {

// The description of a variable to create: its name, kind and any further
// values keyed by text.
struct CreateVariableData {
  const std::string name;
  const VariableType type;
  const std::optional<std::map<std::string, Json>> extraData;
};

}  // namespace pv
