#include <set>

#include "network/Network.h"
#include "network/NetworkTest.h"

namespace pv::test {
namespace {

using Network::LogAttribute;
using Network::LogType;

Json eventOf(const std::vector<LogAttribute>& attributes) {
  Json event = Json::object();
  for (const auto& attribute : attributes) Network::addAttribute(attribute, event);
  return event;
}

TEST(UsageEventTest, AttributesWriteTheirEntries) {
  using A = LogAttribute;
  struct Case {
    LogAttribute attribute;
    Json event;
  } cases[] = {
      {A::uid("u1"), {{"uid", "u1"}}},
      {A::containFiles(true), {{"contain_files", "T"}}},
      {A::isPremium(false), {{"is_premium", "F"}}},
      {A::count(-42), {{"count", "-42"}}},
      {A::noteIds({"a", "b,c"}), {{"note_ids", "a,b,c"}}},
      {A::variableTexts({}), {{"variable_texts", ""}}},
      {A::finalVariableText({{"name", "Kim"}}), {{"variable_text_json", {{"name", "Kim"}}}}},
      {A::location(A::Location::noteList), {{"location", "note_list"}}},
      {A::actionType(A::ActionType::share), {{"action", "share"}}},
      {A::tapSettingType(A::TapSettingType::setup_widget), {{"setting", "setup_widget"}}},
      {A::subscription(A::SubscriptionType::discountYearly), {{"subscription", "discountYearly"}}},
      {A::shortcutUrl("https://x"), {{"url", "https://x"}}},
      {A::json({{"a", "1"}, {"b", "2"}}), {{"a", "1"}, {"b", "2"}}},
      {A::json({}), Json::object()},
      // Never the secret itself, only whether there was one.
      {A::password("hunter2"), {{"password", "T"}}},
      {A::password(""), {{"password", "F"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(eventOf({c.attribute}), c.event) << c.event.dump();
}

TEST(UsageEventTest, EveryAttributeHasItsOwnKey) {
  std::set<std::string> keys;
  for (int i = 0; i <= static_cast<int>(LogAttribute::Case::sortOption); ++i)
    keys.insert(LogAttribute::key(static_cast<LogAttribute::Case>(i)));
  EXPECT_EQ(keys.size(), 39u);
  EXPECT_STREQ(LogAttribute::key(LogAttribute::Case::tapSettingType), "setting");
  EXPECT_STREQ(LogAttribute::key(LogAttribute::Case::actionType), "action");
  EXPECT_STREQ(LogAttribute::key(LogAttribute::Case::discountPremium), "discount_premium");
}

TEST(UsageEventTest, LaterAttributeWinsAndLogTypeComesLast) {
  Json event = eventOf({LogAttribute::title("first"), LogAttribute::json({{"title", "second"}}),
                        LogAttribute::json({{"log_type", "forged"}})});
  Network::setLogType(LogType::copy_note, event);
  EXPECT_EQ(event, (Json{{"title", "second"}, {"log_type", "copy_note"}}));
}

template <typename E>
void expectRawValuesRoundTrip() {
  for (const auto& [value, name] : VocabularyTraits<E>::kEntries) {
    EXPECT_EQ(rawValue(value), name);
    EXPECT_EQ(fromRawValue<E>(name), value);
    std::string upper(name);
    upper[0] = char(std::toupper(upper[0]));
    if (upper != name) {
      EXPECT_EQ(fromRawValue<E>(upper), std::nullopt);
    }
  }
  EXPECT_EQ(fromRawValue<E>(""), std::nullopt);
}

TEST(UsageEventTest, RawValuesParseOnlyExactly) {
  expectRawValuesRoundTrip<LogType>();
  expectRawValuesRoundTrip<LogAttribute::Location>();
  expectRawValuesRoundTrip<LogAttribute::TapSettingType>();
  expectRawValuesRoundTrip<LogAttribute::SubscriptionType>();
  expectRawValuesRoundTrip<LogAttribute::ActionType>();
  EXPECT_EQ(rawValue(LogType::delete_send), "delete_send");
  EXPECT_EQ(rawValue(LogAttribute::Location::onboarding), "onboarding");
  EXPECT_EQ(rawValue(LogAttribute::TapSettingType::change_sort_option_category),
            "change_sort_option_category");
}

class UsageLoggerTest : public NetworkTest {};

TEST_F(UsageLoggerTest, DevelopmentBuildSendsNothing) {
  Network::log(LogType::app_start, {LogAttribute::uid("u1")});
  spin(200);
  EXPECT_TRUE(backend->requests().empty());
}

TEST_F(UsageLoggerTest, ProductionBuildPostsTheEventToTheLogService) {
  backend->setProductionBuild(true);
  Network::log(LogType::use_shortcut,
               {LogAttribute::noteIds({"n1", "n2"}), LogAttribute::isFavorite(true),
                LogAttribute::finalVariableText({{"who", "Lee"}})});
  Network::log(LogType::app_start, {});
  ASSERT_TRUE(waitUntil([&] { return backend->requestsTo(Endpoint::log).size() == 2; }, 3000));
  auto received = backend->requestsTo(Endpoint::log);
  std::sort(received.begin(), received.end(),
            [](const auto& a, const auto& b) { return a.body.size() > b.body.size(); });
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/lunfar/log");
  EXPECT_EQ(received[0].header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(received[0].header("type"), "mac");
  EXPECT_EQ(received[0].json(), (Json{{"note_ids", "n1,n2"},
                                      {"is_favorite", "T"},
                                      {"variable_text_json", {{"who", "Lee"}}},
                                      {"log_type", "use_shortcut"}}));
  EXPECT_EQ(received[1].json(), (Json{{"log_type", "app_start"}}));
  // Nothing of the logger reaches the console.
  EXPECT_EQ(printedSoFar(), "");
}

TEST_F(UsageLoggerTest, FailedEventIsDropped) {
  backend->setProductionBuild(true);
  backend->setReply(Endpoint::log, {500, "not json"});
  Network::log(LogType::copy_count, {LogAttribute::count(3)});
  ASSERT_TRUE(waitUntil([&] { return backend->requestsTo(Endpoint::log).size() == 1; }, 3000));
  spin(50);
  Network::log(LogType::copy_count, {LogAttribute::count(4)});
  ASSERT_TRUE(waitUntil([&] { return backend->requestsTo(Endpoint::log).size() == 2; }, 3000));
}

}  // namespace
}  // namespace pv::test
