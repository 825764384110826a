#include "screen/input/VariableFormBuilder.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "model/dates/DateDocumentRendering.h"
#include "model/text/HtmlEscape.h"
#include "model/variables/VariableDataReader.h"
#include "platform/Services.h"
#include "screen/input/MarkStyleValues.h"

namespace pv {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The first place of a needle at or after a position. Remembers its last
// answer, which holds for every position between the one asked and the one
// found, so that asking again and again along the text scans it once.
class CachedFind {
 public:
  CachedFind(std::string_view text, std::string needle) : text_(text), needle_(std::move(needle)) {}

  std::size_t operator()(std::size_t from) {
    if (asked_ && from >= askedFrom_ && from <= found_) return found_;
    asked_ = true;
    askedFrom_ = from;
    found_ = text_.find(needle_, from);
    return found_;
  }
  std::size_t size() const { return needle_.size(); }

 private:
  std::string_view text_;
  std::string needle_;
  bool asked_ = false;
  std::size_t askedFrom_ = 0;
  std::size_t found_ = std::string_view::npos;
};

struct Control {
  std::size_t order;  // the variable's place in the list: the first one wins
  std::string markup;
};

// The chips of every variable replaced by its control, in one pass. A chip
// is what the expression
//   <button[^>]*data-id="ID"[^>]*>.*?</button>   (dot matching line ends)
// matches for one variable's id taken literally; of several variables named
// in one tag, the first in the list takes it, as replacing them one after
// the other would.
std::string replaceChips(const std::string& html,
                         const std::unordered_map<std::string_view, Control>& controls) {
  static constexpr std::string_view kOpen = "<button";
  static constexpr std::string_view kAttribute = "data-id=\"";
  CachedFind open(html, std::string(kOpen));
  CachedFind attribute(html, std::string(kAttribute));
  CachedFind tagEnd(html, ">");
  CachedFind endTag(html, "</button>");
  std::string out;
  std::size_t copied = 0;
  for (std::size_t begin = open(0); begin != std::string::npos; begin = open(begin + 1)) {
    std::size_t limit = tagEnd(begin + kOpen.size());
    if (limit == std::string::npos) break;
    const Control* best = nullptr;
    std::size_t bestEnd = 0;
    for (std::size_t at = attribute(begin + kOpen.size()); at < limit; at = attribute(at + 1)) {
      std::size_t valueBegin = at + kAttribute.size();
      std::size_t quote = html.find('"', valueBegin);
      if (quote == std::string::npos) break;
      auto found = controls.find(std::string_view(html).substr(valueBegin, quote - valueBegin));
      if (found == controls.end() || (best && best->order <= found->second.order)) continue;
      std::size_t close = tagEnd(quote + 1);
      if (close == std::string::npos) continue;
      std::size_t end = endTag(close + 1);
      if (end == std::string::npos) continue;
      best = &found->second;
      bestEnd = end + endTag.size();
    }
    if (!best) continue;
    out.append(html, copied, begin - copied);
    out += best->markup;
    copied = bestEnd;
    // Chips do not overlap: the next one starts after this one.
    begin = bestEnd - 1;
  }
  if (copied == 0) return html;
  out.append(html, copied, std::string::npos);
  return out;
}

std::string selectControl(const std::string& dataJSONString) {
  std::string options;
  if (std::optional<Json> data = jsonread::parse(dataJSONString); data && data->is_object()) {
    if (const Json* list = jsonread::arrayOfObjects(*data, "options")) {
      // One choice shows: the first option that is a default.
      std::vector<std::string> defaults = variabledata::readMultipleOptionData(*data).defaultIds;
      bool chosen = false;
      for (const Json& option : *list) {
        std::optional<std::string> id = jsonread::string(option, "id");
        bool selected =
            !chosen && id && std::find(defaults.begin(), defaults.end(), *id) != defaults.end();
        chosen = chosen || selected;
        options += optionHTML(option, selected);
      }
    }
  }
  return "<select class=\"pv-pill\">" + options + "</select>";
}

// None when the variable has no date data, which leaves its chips alone.
std::optional<std::string> controlOf(Variable& variable) {
  const std::string& type = variable.typeString;
  std::string title = htmlEscaped(variable.title);
  if (type == "single_line_field") {
    return "<input class=\"pv-pill\" type=\"text\" placeholder=\"" + title + "\" />";
  }
  if (type == "multi_line_field") {
    return "<textarea class=\"pv-pill\" placeholder=\"" + title + "\"></textarea>";
  }
  if (type == "multiple_options") return selectControl(variable.dataJSONString);
  if (type == "date") {
    if (!variable.dateData) variable.parseVariableData();
    if (!variable.dateData) return std::nullopt;
    std::string text = dateDataText(*variable.dateData, services::clock().now());
    return "<span class=\"pv-pill pv-date\">" + htmlEscaped(text) + "</span>";
  }
  return "<span class=\"pv-pill\">" + title + "</span>";
}

std::string styleText(const std::vector<Json>& marks) {
  std::string style;
  auto declare = [&style](const char* property, const std::string& value) {
    style += property;
    style += ':';
    style += htmlEscaped(value);
    style += ';';
  };
  for (const Json& mark : marks) {
    std::optional<std::string> type = jsonread::string(mark, "type");
    if (!type) continue;
    if (*type == "bold") {
      style += "font-weight:700;";
    } else if (*type == "italic") {
      style += "font-style:italic;";
    } else if (*type == "underline") {
      style += "text-decoration:underline;";
    } else if (*type == "textStyle") {
      const Json* attrs = jsonread::object(mark, "attrs");
      if (!attrs) continue;
      // A value of another kind could add declarations of its own.
      if (auto v = jsonread::string(*attrs, "fontSize"); v && isFontSizeValue(*v)) {
        declare("font-size", *v);
      }
      if (auto v = jsonread::string(*attrs, "fontWeight"); v && isFontWeightValue(*v)) {
        declare("font-weight", *v);
      }
      if (auto v = jsonread::string(*attrs, "color"); v && isColourValue(*v)) declare("color", *v);
      if (auto v = jsonread::string(*attrs, "fontFamily"); v && isFontFamilyValue(*v)) {
        declare("font-family", *v);
      }
    }
  }
  return style;
}

std::string styled(std::string control, const std::string& style) {
  if (style.empty()) return control;
  if (startsWith(control, "<input") || startsWith(control, "<textarea") ||
      startsWith(control, "<select")) {
    replaceAll(control, "class=\"pv-pill\"", "class=\"pv-pill\" style=\"" + style + "\"");
    return control;
  }
  return "<span style=\"" + style + "\">" + control + "</span>";
}

}  // namespace

ButtonMarks collectButtonMarks(const Json& node) {
  ButtonMarks marks;
  // Depth first with a stack of our own: a node before its children, so a
  // later chip of the same id overwrites an earlier one.
  std::vector<const Json*> pending{&node};
  while (!pending.empty()) {
    const Json* current = pending.back();
    pending.pop_back();
    const Json* children = nullptr;
    if (current->is_object()) {
      if (jsonread::string(*current, "type") == "customButton") {
        if (const Json* attrs = jsonread::object(*current, "attrs")) {
          if (auto id = jsonread::string(*attrs, "id")) {
            std::vector<Json> list;
            if (const Json* found = jsonread::arrayOfObjects(*current, "marks")) {
              list.assign(found->begin(), found->end());
            }
            marks[*id] = std::move(list);
          }
        }
      }
      children = jsonread::array(*current, "content");
    } else if (current->is_array()) {
      children = current;
    }
    if (!children) continue;
    for (auto it = children->rbegin(); it != children->rend(); ++it) pending.push_back(&*it);
  }
  return marks;
}

std::string buildVariableFormHTML(const std::string& noteHTML, std::span<Variable> variables,
                                  const ButtonMarks& marks) {
  static const std::vector<Json> kNoMarks;
  std::unordered_map<std::string_view, Control> controls;
  controls.reserve(variables.size());
  for (std::size_t order = 0; order < variables.size(); ++order) {
    Variable& variable = variables[order];
    if (controls.contains(variable.id)) continue;
    std::optional<std::string> control = controlOf(variable);
    if (!control) continue;
    auto found = marks.find(variable.id);
    std::string style = styleText(found == marks.end() ? kNoMarks : found->second);
    controls.emplace(variable.id, Control{order, styled(std::move(*control), style)});
  }
  return replaceChips(noteHTML, controls);
}

std::string optionHTML(const Json& option, bool selected) {
  return "<option value=\"" + htmlEscaped(jsonread::string(option, "id").value_or("")) +
         (selected ? "\" selected>" : "\">") +
         htmlEscaped(jsonread::string(option, "text").value_or("")) + "</option>";
}

}  // namespace pv
