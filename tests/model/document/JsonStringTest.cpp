/*
 * Tests the JSON writer. jsonString gives compact or pretty-printed text that parses back to the
 * same value. For a value it cannot write, it gives nothing and prints an error line.
 * jsonDepthExceeds is the depth check that deep values are measured against.
 */
#include "model/document/JsonString.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/DeepJson.h"

namespace pv {
namespace {

TEST(JsonString, CompactOutputHasNoWhiteSpace) {
  EXPECT_EQ(jsonString(Json::object()), "{}");
  Json value = {{"a", 1}, {"b", {{"c", Json::array({1, "x y"})}}}};
  auto text = jsonString(value);
  ASSERT_TRUE(text);
  // The only white space allowed is the space inside the string "x y", so the first space, newline
  // or tab must sit one past where that string starts.
  EXPECT_EQ(text->find_first_of(" \n\t"), text->find("x y") + 1);
  EXPECT_EQ(Json::parse(*text), value);
}

TEST(JsonString, PrettyPrintedRoundTrips) {
  Json value = {{"a", Json::array({1, 2})}};
  auto text = jsonString(value, true);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find('\n'), std::string::npos);
  EXPECT_EQ(Json::parse(*text), value);
}

TEST(JsonString, ValuesThatCannotBeWrittenGiveNoneAndAMessage) {
  Json invalidUtf8 = {{"text", std::string("a\xff\xfe")}};
  // Nesting kMaxJsonWriteDepth paragraphs is already too deep for the writer.
  Json deep = Json::parse(test::nestedParagraphs(kMaxJsonWriteDepth, "{}"));
  const std::pair<const char*, Json> cases[] = {
      {"invalid UTF-8", invalidUtf8},
      {"not a dictionary", Json::array({1})},
      {"nested too deeply", deep},
  };
  for (const auto& [name, value] : cases) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(jsonString(value)) << name;
    // rfind with position 0 is a starts-with test on the captured output.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(
                  "Error converting dictionary to JSON string: ", 0),
              0u)
        << name;
  }
}

TEST(JsonString, TenThousandLevelsAreRefusedWithoutOverflow) {
  auto deep = jsonread::parse(test::nestedParagraphs(10000, "{}"));
  ASSERT_TRUE(deep);
  testing::internal::CaptureStdout();
  // Both writers must refuse 10000 levels and return normally.
  EXPECT_FALSE(jsonString(*deep));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(compactJsonText(*deep));
}

TEST(JsonString, DepthLimit) {
  // Each object or array adds one level. A scalar has depth 0 and an empty object 1.
  // {"a":[{"b":[]}]} has depth 4, so it exceeds 3 but not 4.
  EXPECT_FALSE(jsonDepthExceeds(Json(1), 0));
  EXPECT_FALSE(jsonDepthExceeds(Json::object(), 1));
  EXPECT_TRUE(jsonDepthExceeds(Json::object(), 0));
  EXPECT_FALSE(jsonDepthExceeds(Json::parse(R"({"a":[{"b":[]}]})"), 4));
  EXPECT_TRUE(jsonDepthExceeds(Json::parse(R"({"a":[{"b":[]}]})"), 3));
}

}  // namespace
}  // namespace pv
