#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/document/JsonReader.h"
#include "model/variables/VariableData.h"

// The dictionary forms of the variable data records, the inverse of
// VariableDataReader.h, and the chips of date modifications.
namespace pv::variabledata {

// {"default_value": text}, or the empty object without a default.
Json textDataDictionary(const std::optional<std::string>& defaultValue);
Json optionDataDictionary(const MultipleOptionData& data);
Json dateDataDictionary(const std::string& formatContentJSONString,
                        const std::vector<DateModification>& modifications,
                        DateBaseOption dateBaseOption);
Json toggleDataDictionary(const ToggleData& data);
Json linkDataDictionary(const std::string& text, const std::string& url);

// The "customButton" chip of one modification, with a new chip id.
Json modificationNode(const DateModification& modification);

// A flat object of one modification.
Json modificationDictionary(const DateModification& modification);

// The chip's short title, such as ">MONDAY", "<M" or "+3D"; empty when the
// kind's sub-record is absent.
std::string modificationTitle(const DateModification& modification);

}  // namespace pv::variabledata
