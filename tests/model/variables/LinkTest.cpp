/*
 * Checks Link creation and JSON conversion. A new Link gets an uppercase UUID-shaped id with empty
 * url and title. makeLink fills in url and title under a different id. linkFromJSON accepts only
 * an object whose id, url and title are all strings.
 */
#include "model/variables/Link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pv {
namespace {

TEST(Link, NewLinkAndItsDictionary) {
  Link link;
  EXPECT_THAT(link.id, ::testing::MatchesRegex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                               "[0-9A-F]{12}"));
  EXPECT_EQ(link.toDictionary(), (Json{{"id", link.id}, {"url", ""}, {"title", ""}}));
  Link made = makeLink("https://example.com", "Example");
  EXPECT_NE(made.id, link.id);
  EXPECT_EQ(made.url, "https://example.com");
  EXPECT_EQ(made.title, "Example");
}

TEST(Link, FromJSONNeedsThreeTexts) {
  auto link = linkFromJSON(Json{{"id", "L1"}, {"url", "u"}, {"title", "t"}});
  ASSERT_TRUE(link);
  EXPECT_EQ(link->toDictionary(), (Json{{"id", "L1"}, {"url", "u"}, {"title", "t"}}));
  const Json refused[] = {
      Json{{"id", "L1"}, {"url", "u"}, {"title", 5}},
      Json{{"id", "L1"}, {"url", "u"}},
      Json{{"id", nullptr}, {"url", "u"}, {"title", "t"}},
      Json::array({"L1", "u", "t"}),
  };
  // A member that is missing or not a string, or a root that is not an object, gives no link.
  for (const auto& json : refused) EXPECT_FALSE(linkFromJSON(json)) << json.dump();
}

}  // namespace
}  // namespace pv
