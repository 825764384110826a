/*
 * Writes JSON text behind a depth guard. write checks nesting with the iterative jsonDepthExceeds
 * first and only then calls dump, turning dump's exceptions into a reason. compactJsonText keeps
 * only the text, while jsonString also requires an object and logs the reason when writing fails.
 */
#include "model/document/JsonString.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace pv {
namespace {

// The text, or the reason it cannot be written.
std::pair<std::optional<std::string>, std::string> write(const Json& value, int indent) {
  // Checked before dump, because dump recurses once per nesting level.
  if (jsonDepthExceeds(value, kMaxJsonWriteDepth)) return {std::nullopt, "nesting too deep"};
  try {
    // An indent of -1 gives compact output and 2 gives pretty output; a string with invalid UTF-8
    // makes dump throw.
    return {value.dump(indent), {}};
  } catch (const Json::exception& e) {
    return {std::nullopt, e.what()};
  }
}

}  // namespace

bool jsonDepthExceeds(const Json& value, std::size_t limit) {
  // The root counts as depth 1, so [[1]] has depth 2 and exceeds a limit of 1.
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    // Scalars never count toward the depth.
    if (!node->is_structured()) continue;
    if (depth > limit) return true;
    for (const auto& child : *node) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return false;
}

std::optional<std::string> compactJsonText(const Json& value) { return write(value, -1).first; }

std::optional<std::string> jsonString(const Json& dictionary, bool prettyPrinted) {
  auto [text, reason] = dictionary.is_object() ? write(dictionary, prettyPrinted ? 2 : -1)
                                               : std::pair<std::optional<std::string>, std::string>{
                                                     std::nullopt, "the value is not a dictionary"};
  if (!text) std::cout << "Error converting dictionary to JSON string: " << reason << std::endl;
  return text;
}

}  // namespace pv
