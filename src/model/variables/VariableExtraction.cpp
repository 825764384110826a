/*
 * Finds the chips of a content document and turns each into a Variable. Each top-level element is
 * walked in turn, paragraphs are entered through the stack, and chips are appended in document
 * order. Only once all are collected does each variable decode its data.
 */
#include "model/variables/VariableExtraction.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

#include "model/document/JsonString.h"

namespace pv {
namespace {

void appendChip(const Json& node, std::vector<Variable>& list) {
  const Json* attrs = jsonread::object(node, "attrs");
  if (!attrs) return;
  const Json* data = jsonread::object(*attrs, "data");
  auto id = jsonread::string(*attrs, "id");
  auto title = jsonread::string(*attrs, "title");
  // A chip needs an object data and a string id and title; a data without a string type keeps
  // none.
  if (!data || !id || !title) return;
  Variable variable;
  variable.id = std::move(*id);
  variable.title = std::move(*title);
  variable.typeString = jsonread::string(*data, "type").value_or("none");
  variable.dataJSONString = compactJsonText(*data).value_or("{}");
  list.push_back(std::move(variable));
}

}  // namespace

// Paragraphs may nest without bound in a hostile document, so the walk keeps
// its own stack of the paragraph contents it is inside.
void collectVariables(const Json& root, std::vector<Variable>& list) {
  std::vector<std::pair<const Json*, std::size_t>> stack;
  auto visit = [&](const Json& node) {
    auto type = jsonread::string(node, "type");
    if (!type) return;
    if (*type == "paragraph") {
      if (const Json* content = jsonread::arrayOfObjects(node, "content")) {
        stack.emplace_back(content, 0);
      }
    } else if (*type == "customButton") {
      appendChip(node, list);
    }
  };
  visit(root);
  while (!stack.empty()) {
    // next is advanced while the argument is evaluated, before visit may push and move the stack;
    // the binding is taken anew each round.
    auto& [content, next] = stack.back();
    if (next == content->size()) {
      stack.pop_back();
      continue;
    }
    visit((*content)[next++]);
  }
}

std::vector<Variable> variablesFromContent(const Json& document) {
  std::vector<Variable> list;
  const Json* content = jsonread::arrayOfObjects(document, "content");
  if (!content) return list;
  for (const auto& element : *content) collectVariables(element, list);
  for (auto& variable : list) variable.parseVariableData();
  return list;
}

std::vector<Variable> variablesFromContentJSON(std::string_view text) {
  auto document = jsonread::parse(text);
  // Text that does not parse gives an empty list.
  if (!document) return {};
  return variablesFromContent(*document);
}

}  // namespace pv
