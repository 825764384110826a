/*
 * Checks plainText against documents given as JSON text. Each document comes with the text
 * expected when paragraphs end in newlines and the text expected when they do not. The documents
 * include chips, members of the wrong type, non-object input and a 10000-level nesting.
 */
#include "model/document/PlainText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/DeepJson.h"

namespace pv {
namespace {

// One document with its two expected outputs, compared by the loop below.
struct Case {
  const char* document;
  const char* withNewlines;
  const char* withoutNewlines;
};

TEST(PlainText, Walk) {
  // A bare array or string is not a node, so both modes give empty text for it.
  const Case cases[] = {
      {R"({"type":"paragraph","content":[{"type":"text","text":"a"}]})", "a\n", "a "},
      {R"({"type":"paragraph"})", "\n", ""},
      {R"({"type":"doc","content":[
          {"type":"paragraph","content":[{"type":"text","text":"Hi"},
            {"type":"customButton","attrs":{"title":"YYYY"}}]},
          {"type":"paragraph","content":[{"type":"text","text":"b"}]}]})",
       "Hi YYYY\nb\n", "Hi YYYY b "},
      // A chip without a text title, and other members of the wrong type.
      {R"({"type":"paragraph","content":[{"type":"customButton","attrs":{"title":3}},
          {"type":"text","text":7},{"type":"text","text":"x"}]})",
       "x\n", "x "},
      // Content with a non-object element is not walked at all.
      {R"({"type":"paragraph","content":[{"type":"text","text":"x"},"y"]})", "\n", ""},
      // Only chips of type customButton contribute a title.
      {R"({"type":"chip","attrs":{"title":"T"},"text":"t"})", "t ", "t "},
      {R"({"type":"doc","content":[{"type":"paragraph"},{"type":"paragraph","content":[
          {"type":"text","text":"a"}]}]})",
       "\na\n", "a "},
      {R"([1,2])", "", ""},
      {R"("text")", "", ""},
  };
  for (const auto& c : cases) {
    Json node = Json::parse(c.document);
    // The document text is streamed with each failure, so a failing case can be found.
    EXPECT_EQ(plainText(node, true), c.withNewlines) << c.document;
    EXPECT_EQ(plainText(node, false), c.withoutNewlines) << c.document;
  }
}

TEST(PlainText, SurvivesTenThousandLevels) {
  auto deep = jsonread::parse(test::nestedParagraphs(10000, R"({"type":"text","text":"x"})"));
  ASSERT_TRUE(deep);
  // Each of the 10000 nested paragraphs adds its own newline after the single x. Without newlines
  // only one trailing space remains.
  EXPECT_EQ(plainText(*deep, true), "x" + std::string(10000, '\n'));
  EXPECT_EQ(plainText(*deep, false), "x ");
}

}  // namespace
}  // namespace pv
