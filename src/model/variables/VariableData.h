#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/document/JsonReader.h"
#include "model/text/Uuid.h"
#include "model/variables/VariableVocabularies.h"

// The typed data that a variable's "data" JSON decodes into, one record per
// kind. They are also reachable as nested names of Variable
// (Variable::DateData, Variable::DateData::Modification, ...).
namespace pv::variabledata {

struct SingleLineTextData {
  std::optional<std::string> defaultValue;
};

struct MultipleLineTextData {
  std::optional<std::string> defaultValue;
};

struct MultipleOptionData {
  struct Option {
    std::string id;
    std::string text;
  };
  std::vector<std::string> defaultIds;
  bool isMultipleSelection = false;
  std::vector<Option> options;
};

struct DateShiftToSpecificDayData {
  DateDirection direction = DateDirection::forwards;
  DayOption dayOption = DayOption::tuesday;
};

// The double y is the stored and exchanged name of this record.
struct DateShiftToBoundaryyData {
  DatePosition position = DatePosition::end;
  DateUnit dateUnit = DateUnit::month;
};

struct DateShiftToByFixedAmountData {
  DateUnit dateUnit = DateUnit::days;
  DateDelta delta = DateDelta::add;
  int64_t value = 7;  // the magnitude; `delta` gives the sign
};

// One shift of a date variable. A modification made here holds exactly the
// sub-record that matches `type`; without it the shift does nothing.
struct DateModification {
  std::string id = newUuid();
  DateModificationType type = DateModificationType::shiftByFixedAmount;
  std::optional<DateShiftToSpecificDayData> shiftToSpecificDayData;
  std::optional<DateShiftToBoundaryyData> shiftToBoundaryyData;
  std::optional<DateShiftToByFixedAmountData> shiftToByFixedAmountData;
};

struct DateData {
  using Modification = DateModification;
  using DateShiftToSpecificDayData = variabledata::DateShiftToSpecificDayData;
  using DateShiftToBoundaryyData = variabledata::DateShiftToBoundaryyData;
  using DateShiftToByFixedAmountData = variabledata::DateShiftToByFixedAmountData;

  std::string formatContentJSONString;      // compact JSON of the format document
  std::string modificationsJSONString;      // compact JSON of the modifications document
  std::vector<Modification> modifications;  // applied in list order
  DateBaseOption dateBaseOption = DateBaseOption::whenNoteCopied;

  // The JSON texts parsed as objects; the empty object when they are not.
  Json modificationsDictionary() const;
  Json formatContentDictionary() const;

  // The format document as plain text, without line ends.
  std::string formatPlainText() const;

  // Rewrites both JSON texts from the record's own values.
  void refreshJSONStrings();
};

struct ToggleData {
  bool defaultValue = false;
  std::string onDescription;
  std::string offDescription;
};

struct LinkData {
  std::string text;
  std::string url;
};

// A modification of the kind with that kind's default shift: forwards to
// tuesday, to the end of the month, or add 7 days.
DateModification newModification(DateModificationType type);

// A date variable that adds 7 days to the moment of copying and shows it as
// YYYY-MM-DD.
DateData defaultDateData();

// The compact JSON text of the format document of `defaultDateData`; the
// empty text when it cannot be written.
const std::string& defaultDateFormatContent();

}  // namespace pv::variabledata
