/*
 * Checks how variables are pulled out of editor document JSON and how each Variable record
 * behaves. variablesFromContentJSON starts at the root's content, walks into paragraphs at any
 * depth, and keeps customButton chips that have a string id, a string title and object data. Each
 * variable keeps its chip data as compact text plus a typeString. parseVariableData decodes that
 * text into the record for its kind, and variableDictionary adds a data member only once that
 * record exists. variableFromDictionary rebuilds a Variable from that dictionary form.
 */
#include "model/variables/Variable.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/variables/VariableExtraction.h"
#include "support/DeepJson.h"

namespace pv {
namespace {

// Builds chip JSON text; title is raw JSON, so a caller can pass null to make it unusable.
std::string chip(const std::string& id, const std::string& data,
                 const std::string& title = R"("T")") {
  return R"({"type":"customButton","attrs":{"id":")" + id + R"(","title":)" + title +
         R"(,"data":)" + data + "}}";
}

std::string paragraph(const std::string& nodes) {
  return R"({"type":"paragraph","content":[)" + nodes + "]}";
}

std::string doc(const std::string& blocks) {
  return R"({"type":"doc","content":[)" + blocks + "]}";
}

// Ids in extraction order, so duplicates stay visible.
std::vector<std::string> ids(const std::vector<Variable>& list) {
  std::vector<std::string> out;
  for (const auto& v : list) out.push_back(v.id);
  return out;
}

TEST(VariablesFromContentJSON, WhichChipsCount) {
  const std::string text = R"({"type":"single_line_field"})";
  // The walk begins only at an object root with a content array. Arrays, unparseable text, an
  // undecodable byte string and empty input all give no variables instead of failing.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {doc(paragraph(chip("a", text) + R"(,{"type":"text","text":"x"},)" + chip("b", text))),
       {"a", "b"}},
      // Top-level chips count; chips in list items or headings do not.
      {doc(chip("top", text) +
           R"(,{"type":"bulletList","content":[{"type":"listItem","content":[)" +
           paragraph(chip("in-list", text)) + "]}]}," + R"({"type":"heading","content":[)" +
           chip("in-heading", text) + "]}"),
       {"top"}},
      // Paragraphs within paragraphs are walked.
      {doc(paragraph(paragraph(chip("deep", text)))), {"deep"}},
      // Missing title, data not an object, id not a string, no attrs.
      {doc(paragraph(chip("no-title", text, "null") + "," + chip("bad-data", "[1]") + "," +
                     R"({"type":"customButton","attrs":{"id":1,"title":"T","data":{}}},)" +
                     R"({"type":"customButton"},)" + chip("ok", text))),
       {"ok"}},
      // Two chips with one id give two variables.
      {doc(paragraph(chip("same", text) + "," + chip("same", text))), {"same", "same"}},
      // Node types compare exactly.
      {doc(R"({"type":"Paragraph","content":[)" + chip("a", text) + "]}," +
           R"({"type":"custombutton","attrs":{"id":"b","title":"T","data":{}}})"),
       {}},
      // A paragraph whose content holds a non-object is not walked.
      {doc(paragraph(chip("a", text) + R"(,"text")")), {}},
      {R"({"content":"x"})", {}},
      {R"({"content":[1]})", {}},
      {R"([)" + chip("a", text) + "]", {}},
      {"not json", {}},
      {"\"\xff\"", {}},
      {"", {}},
  };
  for (const auto& [document, expected] : cases) {
    EXPECT_EQ(ids(variablesFromContentJSON(document)), expected) << document;
  }
}

TEST(VariablesFromContentJSON, FieldsAndDecoding) {
  // Data with no type reads as typeString none; an unknown or wrong-case type is kept as written
  // but decodes to nothing.
  auto list = variablesFromContentJSON(doc(paragraph(
      chip("s", R"({"type":"single_line_field","default_value":"v","id":"x",
                                  "style":{"color":"red"}})",
           R"("Name")") +
      "," + chip("n", R"({"default_value":"v"})") + "," + chip("u", R"({"type":"Date"})") + "," +
      chip("d", R"({"type":"date","base":"select_date_when_copied"})"))));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].title, "Name");
  EXPECT_EQ(list[0].typeString, "single_line_field");
  EXPECT_EQ(list[0].type(), VariableType::singleLineText);
  ASSERT_TRUE(list[0].singleLineTextData);
  EXPECT_EQ(list[0].singleLineTextData->defaultValue, "v");
  // Members nothing reads survive in the stored data, in value.
  EXPECT_EQ(Json::parse(list[0].dataJSONString),
            Json::parse(R"({"type":"single_line_field","default_value":"v","id":"x",
                            "style":{"color":"red"}})"));
  // The kept text is compact, with no spaces.
  EXPECT_EQ(list[0].dataJSONString.find(' '), std::string::npos);

  EXPECT_EQ(list[1].typeString, "none");
  EXPECT_EQ(list[2].typeString, "Date");
  EXPECT_EQ(list[2].type(), VariableType::none);
  // An unrecognised type never needs input.
  EXPECT_FALSE(list[2].needsInput());
  EXPECT_FALSE(list[2].dateData || list[2].singleLineTextData || list[2].linkData);

  ASSERT_TRUE(list[3].dateData);
  // This date needs input because its base is select_date_when_copied.
  EXPECT_TRUE(list[3].needsInput());
}

TEST(VariablesFromContentJSON, TenThousandNestedParagraphs) {
  std::string deep = doc(test::nestedParagraphs(10000, chip("inner", R"({"type":"toggle"})")) +
                         "," + paragraph(chip("after", R"({"type":"toggle"})")));
  // Ten thousand nested paragraphs are walked without overflowing, and the walk goes on to the
  // next block.
  EXPECT_EQ(ids(variablesFromContentJSON(deep)), (std::vector<std::string>{"inner", "after"}));

  // A chip whose data is nested too deeply to write keeps "{}".
  std::string deepData = R"({"type":"toggle","x":)" + test::nestedParagraphs(10000, "1") + "}";
  auto list = variablesFromContentJSON(doc(paragraph(chip("c", deepData))));
  ASSERT_EQ(list.size(), 1u);
  // The type member sits above the deep value, so it is still read.
  EXPECT_EQ(list[0].typeString, "toggle");
  EXPECT_EQ(list[0].dataJSONString, "{}");
}

TEST(Variable, Defaults) {
  Variable v;
  EXPECT_EQ(v.id.size(), 36u);
  // Each new Variable gets a fresh 36-character id.
  EXPECT_NE(Variable().id, v.id);
  EXPECT_EQ(v.title, "");
  EXPECT_EQ(v.typeString, "none");
  EXPECT_EQ(v.dataJSONString, "");
  EXPECT_EQ(v.type(), VariableType::none);
  // Before parsing, the dictionary holds only id and title.
  EXPECT_EQ(v.variableDictionary(), Json::parse(R"({"id":")" + v.id + R"(","title":""})"));
}

TEST(Variable, NeedsInputByKind) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"type":"single_line_field"})", true},
      {R"({"type":"multi_line_field"})", true},
      {R"({"type":"multiple_options"})", true},
      {R"({"type":"toggle"})", true},
      {R"({"type":"date"})", false},
      {R"({"type":"date","base":"select_date_when_copied"})", true},
      {R"({"type":"link","text":"t","url":"u"})", false},
      {R"({"type":"none"})", false},
  };
  for (const auto& [data, needs] : cases) {
    Variable v;
    // typeString is taken from the data's own type member, the way extraction sets it.
    v.typeString = Json::parse(data)["type"];
    v.dataJSONString = data;
    EXPECT_EQ(v.needsInput(), needs) << data;
  }
  Variable undecodable;
  undecodable.typeString = "date";
  undecodable.dataJSONString = "{";
  // Data that fails to parse does not need input, even for a date.
  EXPECT_FALSE(undecodable.needsInput());
}

TEST(Variable, ParseKeepsCachedDataExceptForLinks) {
  Variable text;
  text.typeString = "single_line_field";
  text.dataJSONString = R"({"default_value":"first"})";
  text.parseVariableData();
  text.dataJSONString = R"({"default_value":"second"})";
  text.parseVariableData();
  // Once set, decoded text data is kept; the second parse does not replace it.
  EXPECT_EQ(text.singleLineTextData->defaultValue, "first");

  Variable link;
  link.typeString = "link";
  link.dataJSONString = R"({"text":"a","url":"u"})";
  link.parseVariableData();
  link.dataJSONString = R"({"text":"b","url":"u"})";
  link.parseVariableData();
  // Link data is read again on each parse.
  EXPECT_EQ(link.linkData->text, "b");
  link.dataJSONString = R"({"text":"c"})";
  link.parseVariableData();
  // Link data that fails to read leaves the previous record in place.
  EXPECT_EQ(link.linkData->text, "b");

  Variable broken;
  broken.typeString = "toggle";
  // Empty, array, string and truncated texts all leave toggleData unset.
  for (const char* data : {"", "[1]", "\"x\"", "{"}) {
    broken.dataJSONString = data;
    broken.parseVariableData();
    EXPECT_FALSE(broken.toggleData) << data;
  }
}

TEST(Variable, DictionaryForms) {
  Variable v;
  v.id = "i";
  v.title = "t";
  v.typeString = "single_line_field";
  v.dataJSONString = "{}";
  // Without parsing there is no data member.
  EXPECT_EQ(v.variableDictionary(), Json::parse(R"({"id":"i","title":"t"})"));
  v.parseVariableData();
  EXPECT_EQ(v.variableDictionary(),
            Json::parse(R"({"id":"i","title":"t","data":{"type":"single_line_field"}})"));

  v.typeString = "toggle";
  v.dataJSONString = R"({"default_value":true,"on_description":"y","off_description":"n"})";
  v.parseVariableData();
  EXPECT_EQ(v.variableDictionary()["data"],
            Json::parse(R"({"type":"toggle","default_value":true,"on_description":"y",
                            "off_description":"n"})"));
}

TEST(VariableFromDictionary, RequiredMembers) {
  // id and title must be strings, and data must be an object whose type names a known kind
  // exactly; a type member beside data does not count.
  const std::pair<const char*, bool> cases[] = {
      {R"({"id":"i","title":"t","data":{"type":"none"}})", true},
      {R"({"id":"i","title":"t","data":{"type":"link","text":"a","url":"b"}})", true},
      {R"({"id":"i","title":"t","data":{"type":"Link"}})", false},
      {R"({"id":"i","title":"t","data":{}})", false},
      {R"({"id":"i","title":"t","data":"x"})", false},
      {R"({"id":"i","title":"t","type":"link"})", false},
      {R"({"id":1,"title":"t","data":{"type":"none"}})", false},
      {R"({"id":"i","data":{"type":"none"}})", false},
      {R"([1])", false},
  };
  for (const auto& [object, made] : cases) {
    EXPECT_EQ(variableFromDictionary(Json::parse(object)).has_value(), made) << object;
  }
}

TEST(VariableFromDictionary, RoundTripsEveryKind) {
  const char* datas[] = {
      R"({"type":"single_line_field","default_value":"a"})",
      R"({"type":"multi_line_field"})",
      R"({"type":"multiple_options","default_ids":["x"],"is_multiple_selection":true,
          "options":[{"id":"x","text":"X"}]})",
      R"({"type":"toggle","default_value":false,"on_description":"on","off_description":"off"})",
      R"({"type":"link","text":"a","url":"https://example.com"})",
  };
  for (const char* data : datas) {
    Json dictionary = {{"id", "i"}, {"title", "t"}, {"data", Json::parse(data)}};
    auto v = variableFromDictionary(dictionary);
    ASSERT_TRUE(v) << data;
    // Each of these kinds comes back as the identical dictionary.
    EXPECT_EQ(v->variableDictionary(), dictionary) << data;
  }

  // Date data is checked member by member instead.
  auto date = variableFromDictionary(Json::parse(R"({"id":"i","title":"t","data":{
      "type":"date","base":"select_date_when_copied","format_content":{"type":"doc"},
      "modifications":{"content":[{"content":[{"attrs":{"data":
        {"type":"shift_by_fixed_amount","unit":"days","value":-2}}}]}]}}})"));
  ASSERT_TRUE(date && date->dateData);
  Json back = date->variableDictionary()["data"];
  EXPECT_EQ(back["type"], "date");
  EXPECT_EQ(back["base"], "select_date_when_copied");
  EXPECT_EQ(back["format_content"], Json::parse(R"({"type":"doc"})"));
  // The signed -2 survives in the written chip data.
  EXPECT_EQ(back["modifications"]["content"][0]["content"][0]["attrs"]["data"]["value"], -2);
}

}  // namespace
}  // namespace pv
