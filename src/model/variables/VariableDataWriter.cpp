/*
 * Builds the dictionary form of each data record with the member names the reader expects, and the
 * customButton chips and titles of date modifications. An amount is kept as a magnitude and a
 * delta in the record. It is written as one signed number in a chip, and as the magnitude with a
 * separate delta in the flat dictionary. Each chip gets a new id from newUuid, so writing the same
 * list twice gives different texts.
 */
#include "model/variables/VariableDataWriter.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "model/text/Uuid.h"

namespace pv::variabledata {
namespace {

// |value| without overflow, also for -2^63.
uint64_t magnitude(int64_t value) {
  // Negation is done in unsigned arithmetic: -5 gives 5, and -2^63 gives 2^63, which no int64_t
  // holds.
  return value < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(value)
                   : static_cast<uint64_t>(value);
}

std::string upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Plural and singular share a letter: months and month both give M, as do minutes.
std::string firstLetterUpper(DateUnit unit) { return upper(rawValue(unit).substr(0, 1)); }

// The signed amount of a chip: negative subtracts.
Json signedAmount(const DateShiftToByFixedAmountData& data) {
  // The sign comes from the delta alone; the stored value counts only by its size.
  uint64_t size = magnitude(data.value);
  if (data.delta == DateDelta::add) {
    // Only a size of 2^63 gets here, and it is written as an unsigned JSON number.
    if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return size;
    return static_cast<int64_t>(size);
  }
  if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    // Subtracting 2^63 gives exactly the lowest int64_t, so it still fits; subtract 3 days gives
    // -3.
    return std::numeric_limits<int64_t>::min();
  }
  return -static_cast<int64_t>(size);
}

// Copies a vocabulary case's raw value into a JSON string.
Json raw(auto value) { return std::string(rawValue(value)); }

}  // namespace

Json textDataDictionary(const std::optional<std::string>& defaultValue) {
  Json dictionary = Json::object();
  if (defaultValue) dictionary["default_value"] = *defaultValue;
  return dictionary;
}

Json optionDataDictionary(const MultipleOptionData& data) {
  Json options = Json::array();
  for (const auto& option : data.options) {
    Json entry = Json::object();
    entry["id"] = option.id;
    entry["text"] = option.text;
    options.push_back(std::move(entry));
  }
  Json dictionary = Json::object();
  dictionary["default_ids"] = data.defaultIds;
  dictionary["is_multiple_selection"] = data.isMultipleSelection;
  dictionary["options"] = std::move(options);
  return dictionary;
}

Json dateDataDictionary(const std::string& formatContentJSONString,
                        const std::vector<DateModification>& modifications,
                        DateBaseOption dateBaseOption) {
  // All modifications become chips of one paragraph in list order; an empty list still gives the
  // paragraph, with empty content.
  Json chips = Json::array();
  for (const auto& modification : modifications) chips.push_back(modificationNode(modification));
  Json block = Json::object();
  block["type"] = "paragraph";
  block["content"] = std::move(chips);
  Json document = Json::object();
  document["type"] = "doc";
  document["content"] = Json::array();
  document["content"].push_back(std::move(block));

  Json dictionary = Json::object();
  dictionary["modifications"] = std::move(document);
  dictionary["base"] = raw(dateBaseOption);
  // A format text that is no object is written as the empty object.
  dictionary["format_content"] = jsonread::parseObject(formatContentJSONString);
  return dictionary;
}

Json toggleDataDictionary(const ToggleData& data) {
  Json dictionary = Json::object();
  dictionary["default_value"] = data.defaultValue;
  dictionary["on_description"] = data.onDescription;
  dictionary["off_description"] = data.offDescription;
  return dictionary;
}

Json linkDataDictionary(const std::string& text, const std::string& url) {
  Json dictionary = Json::object();
  dictionary["text"] = text;
  dictionary["url"] = url;
  return dictionary;
}

Json modificationNode(const DateModification& modification) {
  Json data = Json::object();
  data["type"] = raw(modification.type);
  // The type is always written, but its members only when the matching sub-record is set; the
  // reader turns such a bare chip into the kind's defaults.
  switch (modification.type) {
    case DateModificationType::shiftToSpecificDay:
      if (const auto& day = modification.shiftToSpecificDayData) {
        data["direction"] = raw(day->direction);
        data["target"] = raw(day->dayOption);
      }
      break;
    case DateModificationType::shiftToBoundary:
      if (const auto& boundary = modification.shiftToBoundaryyData) {
        data["position"] = raw(boundary->position);
        data["unit"] = raw(boundary->dateUnit);
      }
      break;
    case DateModificationType::shiftByFixedAmount:
      if (const auto& amount = modification.shiftToByFixedAmountData) {
        data["unit"] = raw(amount->dateUnit);
        data["value"] = signedAmount(*amount);
      }
      break;
  }
  Json attrs = Json::object();
  attrs["class"] = "custom-button";
  attrs["data"] = std::move(data);
  // The chip id is new on every call; the modification's own id is not written into the chip.
  attrs["id"] = newUuid();
  attrs["title"] = modificationTitle(modification);
  Json node = Json::object();
  node["type"] = "customButton";
  node["attrs"] = std::move(attrs);
  return node;
}

Json modificationDictionary(const DateModification& modification) {
  Json dictionary = Json::object();
  dictionary["id"] = modification.id;
  dictionary["type"] = raw(modification.type);
  dictionary["title"] = modificationTitle(modification);
  // These keys differ from the chip's: day rather than target, date for the boundary unit, and a
  // magnitude plus a delta rather than a signed value.
  switch (modification.type) {
    case DateModificationType::shiftToSpecificDay:
      if (const auto& day = modification.shiftToSpecificDayData) {
        dictionary["shiftToSpecificDayData"] = {{"direction", raw(day->direction)},
                                                {"day", raw(day->dayOption)}};
      }
      break;
    case DateModificationType::shiftToBoundary:
      if (const auto& boundary = modification.shiftToBoundaryyData) {
        dictionary["shiftToBoundaryyData"] = {{"position", raw(boundary->position)},
                                              {"date", raw(boundary->dateUnit)}};
      }
      break;
    case DateModificationType::shiftByFixedAmount:
      if (const auto& amount = modification.shiftToByFixedAmountData) {
        dictionary["shiftToByFixedAmountData"] = {{"dateUnit", raw(amount->dateUnit)},
                                                  {"delta", raw(amount->delta)},
                                                  {"value", magnitude(amount->value)}};
      }
      break;
  }
  return dictionary;
}

std::string modificationTitle(const DateModification& modification) {
  switch (modification.type) {
    case DateModificationType::shiftToSpecificDay:
      if (const auto& day = modification.shiftToSpecificDayData) {
        // Forwards to friday gives >FRIDAY; backwards gives <FRIDAY.
        return (day->direction == DateDirection::forwards ? ">" : "<") +
               upper(rawValue(day->dayOption));
      }
      break;
    case DateModificationType::shiftToBoundary:
      if (const auto& boundary = modification.shiftToBoundaryyData) {
        // The start of a month gives <M; the end of a quarter gives >Q.
        return (boundary->position == DatePosition::start ? "<" : ">") +
               firstLetterUpper(boundary->dateUnit);
      }
      break;
    case DateModificationType::shiftByFixedAmount:
      if (const auto& amount = modification.shiftToByFixedAmountData) {
        // Add 3 days gives +3D.
        return "+" + std::to_string(magnitude(amount->value)) + firstLetterUpper(amount->dateUnit);
      }
      break;
  }
  // Reached when the sub-record of the type is absent.
  return "";
}

}  // namespace pv::variabledata
