#include "model/PlainText.h"

#include <cstddef>
#include <vector>

namespace pv {
namespace {

bool isArrayOfObjects(const Json* value) {
  if (!value) return false;
  for (const auto& element : *value) {
    if (!element.is_object()) return false;
  }
  return true;
}

// A node whose own text is written; its children follow from `next`.
struct Frame {
  const Json* node;
  const Json* children;  // null when the node's content is not walked
  std::size_t next;
  std::size_t start;  // where the node's own result begins in the output
};

}  // namespace

// Walked with an explicit stack so that deeply nested documents cannot
// overflow the call stack.
std::string plainText(const Json& root, bool newline) {
  std::string out;
  std::vector<Frame> stack;

  auto enter = [&](const Json& node) {
    std::size_t start = out.size();
    if (jsonread::string(node, "type") == "customButton") {
      if (const Json* attrs = jsonread::object(node, "attrs")) {
        if (auto title = jsonread::string(*attrs, "title")) out += *title + " ";
      }
    }
    if (auto text = jsonread::string(node, "text")) out += *text + " ";
    const Json* content = jsonread::array(node, "content");
    stack.push_back({&node, isArrayOfObjects(content) ? content : nullptr, 0, start});
  };

  auto leave = [&](const Frame& frame) {
    if (jsonread::string(*frame.node, "type") != "paragraph") return;
    if (newline) {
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

}  // namespace pv
