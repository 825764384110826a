#pragma once

#include <string>

#include "model/document/JsonReader.h"
#include "model/variables/VariableData.h"

namespace pv {

// The plain text of a content-document node with every date-format chip
// replaced by the instant (seconds since 1970 UTC) formatted as its token
// says; other chips give their title. Every leaf is followed by one space.
// A paragraph ends with a line feed in place of its last space when
// `lineEnds` is set, else with a space unless its text already ends with one
// or with a line feed.
std::string renderPlainText(const Json& node, double instant, bool lineEnds);

// The texts and the formatted dates of the current instant run together,
// without spaces, titles or paragraph endings.
std::string formatPreview(const Json& node);

// The date data's format document rendered with the base instant shifted
// by the data's modifications.
std::string dateDataText(const variabledata::DateData& dateData, double base);

}  // namespace pv
