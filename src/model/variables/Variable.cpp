/*
 * Turns a variable between its stored form and its dictionary form. The stored form is id, title,
 * typeString and the raw dataJSONString. type() reads typeString, and parseVariableData fills only
 * the typed data member that matches it. variableDictionary writes that member back under "data"
 * with the type inside it. variableFromDictionary reads such a dictionary, keeps the data object
 * as a string and parses it at once.
 */
#include "model/variables/Variable.h"

#include <nlohmann/json.hpp>

#include "model/document/JsonString.h"
#include "model/text/Uuid.h"
#include "model/variables/VariableDataReader.h"
#include "model/variables/VariableDataWriter.h"

namespace pv {

using namespace variabledata;

// Each new variable gets a fresh id; variableFromDictionary overwrites it with the one read.
Variable::Variable() : id(newUuid()) {}

VariableType Variable::type() const {
  // An unknown or empty typeString gives none, and for none no data is read or written.
  return fromRawValue<VariableType>(typeString).value_or(VariableType::none);
}

bool Variable::needsInput() {
  switch (type()) {
    case VariableType::singleLineText:
    case VariableType::multipleLineText:
    case VariableType::multipleOptions:
    case VariableType::toggle:
      return true;
    case VariableType::date:
      // Whether a date variable needs input depends on its dateBaseOption, so the data is parsed
      // on demand. If it cannot be read, dateData stays empty and the answer is false.
      if (!dateData) parseVariableData();
      return dateData && dateData->dateBaseOption == DateBaseOption::selectDateWhenCopied;
    case VariableType::link:
    case VariableType::none:
      return false;
  }
  // Reached only if type() yields a value outside the listed cases.
  return false;
}

Json Variable::variableDictionary() const {
  Json dictionary = Json::object();
  dictionary["id"] = id;
  dictionary["title"] = title;
  std::optional<Json> data;
  switch (type()) {
    case VariableType::singleLineText:
      if (singleLineTextData) data = textDataDictionary(singleLineTextData->defaultValue);
      break;
    case VariableType::multipleLineText:
      if (multipleLineTextData) data = textDataDictionary(multipleLineTextData->defaultValue);
      break;
    case VariableType::multipleOptions:
      if (multipleOptionData) data = optionDataDictionary(*multipleOptionData);
      break;
    case VariableType::date:
      if (dateData) {
        data = dateDataDictionary(dateData->formatContentJSONString, dateData->modifications,
                                  dateData->dateBaseOption);
      }
      break;
    case VariableType::toggle:
      if (toggleData) data = toggleDataDictionary(*toggleData);
      break;
    case VariableType::link:
      if (linkData) data = linkDataDictionary(linkData->text, linkData->url);
      break;
    case VariableType::none:
      break;
  }
  // When the matching typed member is empty, no "data" key is written, and variableFromDictionary
  // rejects such a dictionary.
  if (data) {
    (*data)["type"] = std::string(rawValue(type()));
    dictionary["data"] = std::move(*data);
  }
  return dictionary;
}

void Variable::parseVariableData() {
  auto data = jsonread::parse(dataJSONString);
  // Malformed JSON or a non-object leaves every typed member as it was.
  if (!data || !data->is_object()) return;
  switch (type()) {
    case VariableType::singleLineText:
      // Data already present is kept and not read again; the link case below replaces linkData
      // whenever reading succeeds.
      if (!singleLineTextData) singleLineTextData = readSingleLineTextData(*data);
      break;
    case VariableType::multipleLineText:
      if (!multipleLineTextData) multipleLineTextData = readMultipleLineTextData(*data);
      break;
    case VariableType::multipleOptions:
      if (!multipleOptionData) multipleOptionData = readMultipleOptionData(*data);
      break;
    case VariableType::date:
      if (!dateData) dateData = readDateData(*data);
      break;
    case VariableType::toggle:
      if (!toggleData) toggleData = readToggleData(*data);
      break;
    case VariableType::link:
      if (auto link = readLinkData(*data)) linkData = std::move(*link);
      break;
    case VariableType::none:
      break;
  }
}

std::optional<Variable> variableFromDictionary(const Json& object) {
  auto id = jsonread::string(object, "id");
  auto title = jsonread::string(object, "title");
  const Json* data = jsonread::object(object, "data");
  // Each of "id", "title" and the "data" object is required; if any is missing, the result is
  // none.
  if (!id || !title || !data) return std::nullopt;
  auto typeText = jsonread::string(*data, "type");
  // The type must match a raw value exactly, or the result is none.
  if (!typeText || !fromRawValue<VariableType>(*typeText)) return std::nullopt;
  Variable variable;
  variable.id = *id;
  variable.title = *title;
  variable.typeString = *typeText;
  // If the data object cannot be turned into a string, "{}" is stored instead.
  variable.dataJSONString = jsonString(*data).value_or("{}");
  // Parsing here fills the typed member before the variable is returned, so variableDictionary can
  // write its data.
  variable.parseVariableData();
  return variable;
}

}  // namespace pv
