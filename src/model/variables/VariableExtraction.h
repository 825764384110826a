#pragma once

#include <string_view>
#include <vector>

#include "model/document/JsonReader.h"
#include "model/variables/Variable.h"

namespace pv {

// The variables of a content document given as JSON text, in document
// order, each already decoded; empty unless the text is an object whose
// "content" is an array of objects.
std::vector<Variable> variablesFromContentJSON(std::string_view text);

// The same for a document already parsed.
std::vector<Variable> variablesFromContent(const Json& document);

// Appends the chips of a node to the list: a "customButton" node itself, the
// chips inside a "paragraph" (and paragraphs within it), nothing else. Chips
// inside list items or other containers are not variables.
void collectVariables(const Json& node, std::vector<Variable>& list);

}  // namespace pv
