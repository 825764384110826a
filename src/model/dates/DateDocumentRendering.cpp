#include "model/dates/DateDocumentRendering.h"

#include <cstddef>
#include <optional>

#include "model/dates/DateFormatting.h"
#include "model/dates/DateShift.h"
#include "model/document/DocumentWalk.h"
#include "platform/Services.h"

namespace pv {

namespace {

std::optional<DateFormat> chipToken(const Json& attrs) {
  const Json* data = jsonread::object(attrs, "data");
  if (!data) return std::nullopt;
  std::optional<std::string> type = jsonread::string(*data, "type");
  if (!type) return std::nullopt;
  return decodeDateFormatToken(*type);
}

enum class Style { plain, preview };

std::string walk(const Json& root, double instant, Style style, bool lineEnds) {
  const char* separator = style == Style::plain ? " " : "";
  std::string out;
  walkDocument(
      root,
      [&](const Json& node) {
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
        return start;
      },
      [&](const Json& node, std::size_t start) {
        if (style == Style::plain && jsonread::string(node, "type") == "paragraph") {
          endParagraph(out, start, lineEnds);
        }
      });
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
  return renderPlainText(dateData.formatContentDictionary(),
                         applyModifications(base, dateData.modifications), false);
}

}  // namespace pv
