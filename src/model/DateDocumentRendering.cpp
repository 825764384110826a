#include "model/DateDocumentRendering.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "model/DateFormatting.h"
#include "model/DateShift.h"
#include "platform/Services.h"

namespace pv {

namespace {

bool isArrayOfObjects(const Json* value) {
  if (!value) return false;
  for (const auto& element : *value) {
    if (!element.is_object()) return false;
  }
  return true;
}

std::optional<DateFormat> chipToken(const Json& attrs) {
  const Json* data = jsonread::object(attrs, "data");
  if (!data) return std::nullopt;
  std::optional<std::string> type = jsonread::string(*data, "type");
  if (!type) return std::nullopt;
  return decodeDateFormatToken(*type);
}

struct Frame {
  const Json* node;
  const Json* children;  // null when the node's content is not walked
  std::size_t next;
  std::size_t start;  // where the node's own text begins in the output
};

enum class Style { plain, preview };

// Walked with an explicit stack so that deeply nested documents cannot
// overflow the call stack.
std::string walk(const Json& root, double instant, Style style, bool lineEnds) {
  const char* separator = style == Style::plain ? " " : "";
  std::string out;
  std::vector<Frame> stack;

  auto enter = [&](const Json& node) {
    std::size_t start = out.size();
    std::optional<std::string> type = jsonread::string(node, "type");
    if (type == "customButton") {
      if (const Json* attrs = jsonread::object(node, "attrs")) {
        if (std::optional<DateFormat> token = chipToken(*attrs)) {
          out += formatDate(instant, *token);
          out += separator;
        } else if (style == Style::plain) {
          if (auto title = jsonread::string(*attrs, "title")) out += *title + separator;
        }
      }
    } else if (type == "text") {
      if (auto text = jsonread::string(node, "text")) out += *text + separator;
    }
    const Json* content = jsonread::array(node, "content");
    stack.push_back({&node, isArrayOfObjects(content) ? content : nullptr, 0, start});
  };

  auto leave = [&](const Frame& frame) {
    if (style != Style::plain || jsonread::string(*frame.node, "type") != "paragraph") return;
    if (lineEnds) {
      if (out.size() > frame.start && out.back() == ' ') out.pop_back();
      out += '\n';
    } else if (out.size() > frame.start && out.back() != ' ' && out.back() != '\n') {
      out += ' ';
    }
  };

  enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.children && top.next < top.children->size()) {
      const Json& child = (*top.children)[top.next++];
      enter(child);
      continue;
    }
    Frame done = top;
    stack.pop_back();
    leave(done);
  }
  return out;
}

}  // namespace

std::string renderPlainText(const Json& node, double instant, bool lineEnds) {
  return walk(node, instant, Style::plain, lineEnds);
}

std::string formatPreview(const Json& node) {
  return walk(node, services::clock().now(), Style::preview, false);
}

std::string dateDataText(const variabledata::DateData& dateData, double base) {
  std::optional<Json> document = jsonread::parse(dateData.formatContentJSONString);
  if (!document || !document->is_object()) document = Json::object();
  return renderPlainText(*document, applyModifications(base, dateData.modifications), false);
}

}  // namespace pv
