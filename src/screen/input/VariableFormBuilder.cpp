#include "screen/input/VariableFormBuilder.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "model/dates/DateDocumentRendering.h"
#include "model/text/HtmlEscape.h"
#include "platform/Services.h"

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
// found, so that scanning many chips does not scan the rest of the text anew
// for each of them.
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

// Finds the chips of one id as the expression
//   <button[^>]*data-id="ID"[^>]*>.*?</button>   (dot matching line ends)
// would, leftmost first, with the id as literal text. Matched by hand rather
// than with std::regex, whose matcher recurses once per character and
// overflows the stack on a chip holding a long title.
class ChipFinder {
 public:
  ChipFinder(std::string_view html, const std::string& id)
      : open_(html, "<button"),
        attribute_(html, "data-id=\"" + id + "\""),
        tagEnd_(html, ">"),
        endTag_(html, "</button>") {}

  // The first chip at or after `from`, as [begin, end).
  std::optional<std::pair<std::size_t, std::size_t>> next(std::size_t from) {
    for (std::size_t begin = open_(from); begin != std::string_view::npos;
         begin = open_(begin + 1)) {
      if (auto end = matchAt(begin + open_.size())) return std::pair{begin, *end};
    }
    return std::nullopt;
  }

 private:
  // After "<button": the attribute may start anywhere up to the tag's first
  // ">"; the greedy [^>]* tries the last such place first.
  std::optional<std::size_t> matchAt(std::size_t afterOpen) {
    std::size_t limit = tagEnd_(afterOpen);
    std::vector<std::size_t> starts;
    for (std::size_t at = attribute_(afterOpen); at != std::string_view::npos && at <= limit;
         at = attribute_(at + 1)) {
      starts.push_back(at);
    }
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
      std::size_t close = tagEnd_(*it + attribute_.size());
      if (close == std::string_view::npos) continue;
      std::size_t endTag = endTag_(close + 1);
      if (endTag == std::string_view::npos) continue;
      return endTag + endTag_.size();
    }
    return std::nullopt;
  }

  CachedFind open_;
  CachedFind attribute_;
  CachedFind tagEnd_;
  CachedFind endTag_;
};

// Every chip of the id replaced by the control, inserted as it is.
std::string replaceChips(const std::string& html, const std::string& id,
                         const std::string& control) {
  ChipFinder finder(html, id);
  std::string out;
  std::size_t copied = 0;
  while (auto chip = finder.next(copied)) {
    out.append(html, copied, chip->first - copied);
    out += control;
    copied = chip->second;
  }
  if (copied == 0) return html;
  out.append(html, copied, std::string::npos);
  return out;
}

std::string selectControl(const std::string& dataJSONString) {
  std::string options;
  if (std::optional<Json> data = jsonread::parse(dataJSONString); data && data->is_object()) {
    if (const Json* list = jsonread::arrayOfObjects(*data, "options")) {
      for (const Json& option : *list) options += optionHTML(option);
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
      if (auto v = jsonread::string(*attrs, "fontSize")) declare("font-size", *v);
      if (auto v = jsonread::string(*attrs, "fontWeight")) declare("font-weight", *v);
      if (auto v = jsonread::string(*attrs, "color"); v && *v != "<null>") declare("color", *v);
      if (auto v = jsonread::string(*attrs, "fontFamily"); v && *v != "<null>") {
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
  std::string html = noteHTML;
  static const std::vector<Json> kNoMarks;
  for (Variable& variable : variables) {
    std::optional<std::string> control = controlOf(variable);
    if (!control) continue;
    auto found = marks.find(variable.id);
    std::string style = styleText(found == marks.end() ? kNoMarks : found->second);
    html = replaceChips(html, variable.id, styled(std::move(*control), style));
  }
  return html;
}

std::string optionHTML(const Json& option) {
  return "<option value=\"" + htmlEscaped(jsonread::string(option, "id").value_or("")) + "\">" +
         htmlEscaped(jsonread::string(option, "text").value_or("")) + "</option>";
}

}  // namespace pv
