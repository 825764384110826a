/*
 * Implements the date record's JSON views and the defaults for new modifications and date
 * variables. A DateData keeps its modifications both as a list and as compact JSON text.
 * refreshJSONStrings rebuilds both texts from the list through the writer's dateDataDictionary, so
 * it must follow any edit of the list before the texts are read.
 */
#include "model/variables/VariableData.h"

#include <nlohmann/json.hpp>

#include "model/document/JsonString.h"
#include "model/document/PlainText.h"
#include "model/variables/VariableDataWriter.h"

namespace pv::variabledata {

Json DateData::modificationsDictionary() const {
  return jsonread::parseObject(modificationsJSONString);
}

Json DateData::formatContentDictionary() const {
  return jsonread::parseObject(formatContentJSONString);
}

std::string DateData::formatPlainText() const {
  return plainText(formatContentDictionary(), false);
}

void DateData::refreshJSONStrings() {
  // The format text goes through a parse and a rewrite, so text that is no object comes back as
  // the empty object. The "base" member is dropped, and every call gives each modification chip a
  // new id.
  Json dictionary = dateDataDictionary(formatContentJSONString, modifications, dateBaseOption);
  modificationsJSONString = jsonString(dictionary["modifications"]).value_or("");
  formatContentJSONString = jsonString(dictionary["format_content"]).value_or("");
}

DateModification newModification(DateModificationType type) {
  DateModification modification;
  modification.type = type;
  // Only the sub-record of the type is set, and it holds the struct's defaults; the id is a new
  // one from the member initializer.
  switch (type) {
    case DateModificationType::shiftToSpecificDay:
      modification.shiftToSpecificDayData = DateShiftToSpecificDayData{};
      break;
    case DateModificationType::shiftToBoundary:
      modification.shiftToBoundaryyData = DateShiftToBoundaryyData{};
      break;
    case DateModificationType::shiftByFixedAmount:
      modification.shiftToByFixedAmountData = DateShiftToByFixedAmountData{};
      break;
  }
  return modification;
}

DateData defaultDateData() {
  DateData data;
  data.formatContentJSONString = defaultDateFormatContent();
  // The modifications text stays empty until refreshJSONStrings is called.
  data.modifications.push_back(newModification(DateModificationType::shiftByFixedAmount));
  data.dateBaseOption = DateBaseOption::whenNoteCopied;
  return data;
}

const std::string& defaultDateFormatContent() {
  static const std::string kText = [] {
    Json chip = {{"type", "customButton"},
                 {"attrs",
                  {{"id", "89d2f08e-d103-42a6-bc54-ec62a5312ec7"},
                   {"title", "YYYY-MM-DD"},
                   {"class", "custom-button"},
                   {"data", {{"type", "common_format_1"}}}}}};
    Json paragraph = {{"type", "paragraph"}, {"content", Json::array({chip})}};
    Json document = {{"type", "doc"}, {"content", Json::array({paragraph})}};
    return jsonString(document).value_or("");
  }();
  return kText;
}

}  // namespace pv::variabledata
