#pragma once

#include <optional>
#include <string>

#include "model/document/JsonReader.h"
#include "model/variables/VariableData.h"
#include "model/variables/VariableVocabularies.h"

namespace pv {

// One inline chip of a note's content document, kept in the note's
// variables list. Only the first four fields are stored; the typed data is a
// per-instance cache filled on demand by parseVariableData.
class Variable {
 public:
  using SingleLineTextData = variabledata::SingleLineTextData;
  using MultipleLineTextData = variabledata::MultipleLineTextData;
  using MultipleOptionData = variabledata::MultipleOptionData;
  using DateData = variabledata::DateData;
  using ToggleData = variabledata::ToggleData;
  using LinkData = variabledata::LinkData;

  Variable();

  std::string id;
  std::string title;
  std::string typeString = "none";  // a VariableType raw value, or any text as it came
  std::string dataJSONString;       // the chip's "data" object, compact

  std::optional<SingleLineTextData> singleLineTextData;
  std::optional<MultipleLineTextData> multipleLineTextData;
  std::optional<MultipleOptionData> multipleOptionData;
  std::optional<DateData> dateData;
  std::optional<ToggleData> toggleData;
  std::optional<LinkData> linkData;

  // `typeString` as a kind; text that is no raw value is `none`.
  VariableType type() const;

  // Whether the form window must ask for a value; a date only when it is
  // selected at copy time (decoding its data first when needed).
  bool needsInput();

  // {"id", "title", "data"}, with "data" only when the kind's typed data is
  // cached; nothing is decoded here.
  Json variableDictionary() const;

  // Decodes `dataJSONString` into the cache field of the kind. A filled field
  // is kept, except for links, which are decoded on every call.
  void parseVariableData();
};

// A variable from its dictionary form; none unless "id" and "title" are
// strings and "data" is an object whose "type" names a kind.
std::optional<Variable> variableFromDictionary(const Json& object);

}  // namespace pv
