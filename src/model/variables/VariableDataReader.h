#pragma once

#include <optional>
#include <vector>

#include "model/document/JsonReader.h"
#include "model/variables/VariableData.h"

// Decoding of a chip's "data" object into the record of its kind. A member
// that is missing or of another JSON type gives the record's default; only a
// link needs its members.
namespace pv::variabledata {

SingleLineTextData readSingleLineTextData(const Json& data);
MultipleLineTextData readMultipleLineTextData(const Json& data);
MultipleOptionData readMultipleOptionData(const Json& data);
DateData readDateData(const Json& data);
ToggleData readToggleData(const Json& data);
std::optional<LinkData> readLinkData(const Json& data);

// The modifications of a modifications document, each with a new id; chips
// whose data names no modification kind are left out.
std::vector<DateModification> readModifications(const Json& document);

}  // namespace pv::variabledata
