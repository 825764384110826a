#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/document/JsonReader.h"

namespace pv {

// Walks a content document depth first with a stack of its own, so that a
// deeply nested document cannot overflow the call stack. `enter(node)` runs
// before the node's children and gives a mark that `leave(node, mark)` gets
// after them. A node's children are its "content" when that is an array of
// objects.
template <typename Enter, typename Leave>
void walkDocument(const Json& root, Enter&& enter, Leave&& leave) {
  struct Frame {
    const Json* node;
    const Json* children;
    std::size_t next;
    std::size_t mark;
  };
  std::vector<Frame> stack;
  auto push = [&](const Json& node) {
    std::size_t mark = enter(node);
    stack.push_back({&node, jsonread::arrayOfObjects(node, "content"), 0, mark});
  };
  push(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.children && top.next < top.children->size()) {
      push((*top.children)[top.next++]);
      continue;
    }
    Frame done = top;
    stack.pop_back();
    leave(*done.node, done.mark);
  }
}

// Ends a paragraph whose text began at `start`: a line feed in place of its
// trailing space, or else one separating space unless one is there already.
inline void endParagraph(std::string& out, std::size_t start, bool lineEnds) {
  if (lineEnds) {
    if (out.size() > start && out.back() == ' ') out.pop_back();
    out += '\n';
  } else if (out.size() > start && out.back() != ' ' && out.back() != '\n') {
    out += ' ';
  }
}

}  // namespace pv
