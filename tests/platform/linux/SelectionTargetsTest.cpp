#include <gtest/gtest.h>

#include "platform/linux/SelectionTargets.h"

namespace pv::selectiontargets {
namespace {

const Entries kOffer = {{"text/html", "<b>é€</b>"}, {"text/plain", "é€"}, {"image/png", "png"}};

TEST(SelectionTargetsTest, AnOfferAnswersEveryNameOfItsText) {
  EXPECT_EQ(offeredTargets(kOffer),
            (std::vector<std::string>{"text/html", "text/plain", "UTF8_STRING",
                                      "text/plain;charset=utf-8", "TEXT", "STRING", "image/png",
                                      "TARGETS", "TIMESTAMP", "MULTIPLE"}));
  EXPECT_EQ(offeredTargets({{"image/png", "png"}}),
            (std::vector<std::string>{"image/png", "TARGETS", "TIMESTAMP", "MULTIPLE"}));

  struct Case {
    std::string target;
    std::optional<std::string> type;
    std::string bytes;
    std::string source;
  };
  for (const Case& c : std::vector<Case>{
           {"text/html", "text/html", "<b>é€</b>", "text/html"},
           {"UTF8_STRING", "UTF8_STRING", "é€", "text/plain"},
           {"TEXT", "UTF8_STRING", "é€", "text/plain"},
           {"text/plain;charset=UTF-8", "text/plain;charset=UTF-8", "é€", "text/plain"},
           {"STRING", "STRING", "\xe9?", "text/plain"},
           {"image/png", "image/png", "png", "image/png"},
           {"image/jpeg", std::nullopt, "", ""},
           {"COMPOUND_TEXT", std::nullopt, "", ""},
       }) {
    SCOPED_TRACE(c.target);
    std::optional<Answer> answer = answerFor(kOffer, c.target);
    ASSERT_EQ(answer.has_value(), c.type.has_value());
    if (!answer) continue;
    EXPECT_EQ(answer->type, *c.type);
    EXPECT_EQ(answer->bytes, c.bytes);
    EXPECT_EQ(answer->source, c.source);
  }
  EXPECT_FALSE(answerFor({{"image/png", "png"}}, "UTF8_STRING"));
}

TEST(SelectionTargetsTest, AReadSavesTheBestTextThenHTMLThenEveryOtherType) {
  std::vector<ReadStep> steps =
      planRead({"TARGETS", "TIMESTAMP", "image/png", "STRING", "text/plain", "UTF8_STRING",
                "COMPOUND_TEXT", "text/html", "x-kde-passwordManagerHint", "SAVE_TARGETS",
                "text/uri-list", "image/png", "chromium/x-web-custom-data"});
  std::vector<std::string> targets;
  for (const auto& step : steps) targets.push_back(step.target + " as " + step.savedAs);
  EXPECT_EQ(targets, (std::vector<std::string>{
                         "UTF8_STRING as text/plain", "text/plain as text/plain",
                         "STRING as text/plain", "text/html as text/html", "image/png as image/png",
                         "x-kde-passwordManagerHint as x-kde-passwordManagerHint",
                         "text/uri-list as text/uri-list",
                         "chromium/x-web-custom-data as chromium/x-web-custom-data"}));
  EXPECT_TRUE(steps[2].latin1);
  EXPECT_FALSE(steps[0].latin1);
  EXPECT_TRUE(planRead({"TARGETS", "MULTIPLE"}).empty());
}

TEST(SelectionTargetsTest, Latin1AndClients) {
  EXPECT_EQ(latin1ToUtf8("caf\xe9 \xff"), "café ÿ");
  EXPECT_EQ(utf8ToLatin1("café ÿ € 한"), "caf\xe9 \xff ? ?");
  EXPECT_EQ(utf8ToLatin1("a\x80\xc3"), "a??") << "broken UTF-8 stays one '?' a byte";
  // Ids of one client share the bits above the server's mask.
  EXPECT_TRUE(sameClient(0x01e00003, 0x01e1ffff, 0x001fffff));
  EXPECT_FALSE(sameClient(0x01e00003, 0x02000003, 0x001fffff));
}

}  // namespace
}  // namespace pv::selectiontargets
