/*
 * Reads each kind's "data" object into its record leniently: kind names go through fromRawValue,
 * amounts must be exact integers, and missing or mistyped members fall back to defaults. Date data
 * keeps the compact texts of its format and modifications documents next to the list decoded from
 * the latter. That list is read document first, then blocks, then chips.
 */
#include "model/variables/VariableDataReader.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "model/document/JsonString.h"

namespace pv::variabledata {
namespace {

// A null pointer gives false; an empty array gives true.
bool isArrayOfStrings(const Json* value) {
  if (!value) return false;
  for (const auto& element : *value) {
    if (!element.is_string()) return false;
  }
  return true;
}

template <Vocabulary E>
std::optional<E> vocabulary(const Json& object, std::string_view key) {
  auto text = jsonread::string(object, key);
  return text ? fromRawValue<E>(*text) : std::nullopt;
}

// An integral JSON number that fits 64 bits; booleans, strings and
// fractions are no amount.
std::optional<int64_t> wholeNumber(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return jsonread::exactInteger(*it);
}

DateModification readModification(DateModificationType type, const Json& data) {
  DateModification modification;
  modification.type = type;
  switch (type) {
    case DateModificationType::shiftToSpecificDay: {
      auto direction = vocabulary<DateDirection>(data, "direction");
      auto day = vocabulary<DayOption>(data, "target");
      // Both members must decode, otherwise the whole sub-record takes the defaults: a direction
      // of backwards with no target becomes forwards, tuesday.
      modification.shiftToSpecificDayData = direction && day
                                                ? DateShiftToSpecificDayData{*direction, *day}
                                                : DateShiftToSpecificDayData{};
      break;
    }
    case DateModificationType::shiftToBoundary: {
      auto position = vocabulary<DatePosition>(data, "position");
      auto unit = vocabulary<DateUnit>(data, "unit");
      // This is likewise all or nothing: a position without a unit gives the end of the month.
      modification.shiftToBoundaryyData = position && unit
                                              ? DateShiftToBoundaryyData{*position, *unit}
                                              : DateShiftToBoundaryyData{};
      break;
    }
    case DateModificationType::shiftByFixedAmount: {
      auto unit = vocabulary<DateUnit>(data, "unit");
      auto value = wholeNumber(data, "value");
      // The magnitude of -2^63 does not fit, so that amount reads as the default.
      if (unit && value && *value != std::numeric_limits<int64_t>::min()) {
        // The sign becomes the delta: -3 gives subtract 3, 5 gives add 5, and 0 gives subtract 0,
        // since only a positive value adds.
        modification.shiftToByFixedAmountData =
            DateShiftToByFixedAmountData{*unit, *value > 0 ? DateDelta::add : DateDelta::subtract,
                                         *value < 0 ? -*value : *value};
      } else {
        // A missing unit or amount gives add 7 days.
        modification.shiftToByFixedAmountData = DateShiftToByFixedAmountData{};
      }
      break;
    }
  }
  return modification;
}

// Takes a pointer so that a deep document is never copied on the way.
std::string compactObjectText(const Json* object) {
  // A missing object is stored as the compact text of the empty object; a text that cannot be
  // written becomes empty.
  if (!object) return jsonString(Json::object()).value_or("");
  return jsonString(*object).value_or("");
}

}  // namespace

SingleLineTextData readSingleLineTextData(const Json& data) {
  return {jsonread::string(data, "default_value")};
}

MultipleLineTextData readMultipleLineTextData(const Json& data) {
  return {jsonread::string(data, "default_value")};
}

MultipleOptionData readMultipleOptionData(const Json& data) {
  MultipleOptionData record;
  const Json* ids = jsonread::array(data, "default_ids");
  // This is all or nothing: one entry that is no string, as in ["a", 1], drops every default id.
  if (isArrayOfStrings(ids)) {
    for (const auto& id : *ids) record.defaultIds.push_back(id.get<std::string>());
  }
  record.isMultipleSelection = jsonread::boolean(data, "is_multiple_selection").value_or(false);
  if (const Json* options = jsonread::arrayOfObjects(data, "options")) {
    for (const auto& option : *options) {
      auto id = jsonread::string(option, "id");
      auto text = jsonread::string(option, "text");
      // An option lacking a string id or text is skipped alone; the rest keep their order,
      // duplicates included.
      if (id && text) record.options.push_back({*id, *text});
    }
  }
  return record;
}

std::vector<DateModification> readModifications(const Json& document) {
  std::vector<DateModification> modifications;
  const Json* blocks = jsonread::arrayOfObjects(document, "content");
  if (!blocks) return modifications;
  for (const auto& block : *blocks) {
    const Json* nodes = jsonread::arrayOfObjects(block, "content");
    if (!nodes) continue;
    for (const auto& node : *nodes) {
      const Json* attrs = jsonread::object(node, "attrs");
      const Json* data = attrs ? jsonread::object(*attrs, "data") : nullptr;
      // A chip without attrs, data or a known type is skipped, and the walk goes on.
      auto type = data ? vocabulary<DateModificationType>(*data, "type") : std::nullopt;
      if (type) modifications.push_back(readModification(*type, *data));
    }
  }
  return modifications;
}

DateData readDateData(const Json& data) {
  DateData record;
  const Json* modifications = jsonread::object(data, "modifications");
  const Json* formatContent = jsonread::object(data, "format_content");
  // Both texts are written even when their member is missing.
  record.formatContentJSONString = compactObjectText(formatContent);
  record.modificationsJSONString = compactObjectText(modifications);
  if (modifications) record.modifications = readModifications(*modifications);
  // Only the exact text select_date_when_copied selects the date at copy time; a missing base,
  // another JSON type or any other text means when the note is copied.
  record.dateBaseOption = jsonread::string(data, "base") == "select_date_when_copied"
                              ? DateBaseOption::selectDateWhenCopied
                              : DateBaseOption::whenNoteCopied;
  return record;
}

ToggleData readToggleData(const Json& data) {
  return {jsonread::boolean(data, "default_value").value_or(false),
          jsonread::string(data, "on_description").value_or(""),
          jsonread::string(data, "off_description").value_or("")};
}

std::optional<LinkData> readLinkData(const Json& data) {
  auto text = jsonread::string(data, "text");
  auto url = jsonread::string(data, "url");
  // Unlike the other kinds, a link missing either member gives no record at all.
  if (!text || !url) return std::nullopt;
  return LinkData{*text, *url};
}

}  // namespace pv::variabledata
