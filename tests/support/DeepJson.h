#pragma once

#include <string>

namespace pv::test {

// JSON text of `levels` paragraphs nested inside each other, the innermost
// holding `innermost` (a JSON node text) in its content.
inline std::string nestedParagraphs(int levels, const std::string& innermost) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"type":"paragraph","content":[)";
  text += innermost;
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}

}  // namespace pv::test
