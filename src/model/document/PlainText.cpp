#include "model/document/PlainText.h"

#include "model/document/DocumentWalk.h"

namespace pv {

// Builds plain text in one walk of the document. On enter it appends chip titles and node texts;
// on leave it closes each paragraph, using the output length saved at entry.
std::string plainText(const Json& root, bool newline) {
  std::string out;
  walkDocument(
      root,
      [&](const Json& node) {
        // The start lets endParagraph touch only what this paragraph added. An empty paragraph
        // adds nothing unless `newline` is set.
        std::size_t start = out.size();
        // Comparing the optional with a literal is false when "type" is missing or not text.
        if (jsonread::string(node, "type") == "customButton") {
          if (const Json* attrs = jsonread::object(node, "attrs")) {
            if (auto title = jsonread::string(*attrs, "title")) out += *title + " ";
          }
        }
        if (auto text = jsonread::string(node, "text")) out += *text + " ";
        return start;
      },
      [&](const Json& node, std::size_t start) {
        if (jsonread::string(node, "type") == "paragraph") endParagraph(out, start, newline);
      });
  return out;
}

}  // namespace pv
