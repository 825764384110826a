#include "platform/PostedKeys.h"

#include <gtest/gtest.h>

#include <thread>

namespace pv {
namespace {

TEST(PostedKeys, EachPostedEventIsTakenOnceByCodeAndDirection) {
  PostedKeys keys;
  EXPECT_FALSE(keys.takeIfPosted(38, true));
  keys.posted(38, true);
  keys.posted(50, true);
  keys.posted(38, true);
  keys.posted(38, false);
  EXPECT_FALSE(keys.takeIfPosted(50, false));
  EXPECT_FALSE(keys.takeIfPosted(39, true));
  EXPECT_TRUE(keys.takeIfPosted(38, false));
  EXPECT_FALSE(keys.takeIfPosted(38, false));
  EXPECT_TRUE(keys.takeIfPosted(38, true));
  EXPECT_TRUE(keys.takeIfPosted(38, true));
  EXPECT_FALSE(keys.takeIfPosted(38, true));
  EXPECT_FALSE(keys.empty());
  EXPECT_TRUE(keys.takeIfPosted(50, true));
  EXPECT_TRUE(keys.empty());
}

// The oldest of equal events is the one taken, and an event nobody took is
// forgotten once it is old: otherwise it would hide a user's key for good.
TEST(PostedKeys, TakesTheOldestAndForgetsOldOnes) {
  PostedKeys keys;
  keys.posted(38, true);
  keys.posted(50, false);
  std::this_thread::sleep_for(PostedKeys::kForgetAfter * 3 / 4);
  keys.posted(38, true);
  EXPECT_TRUE(keys.takeIfPosted(38, true));
  // The first ones would be forgotten by now, the second 38 not yet.
  std::this_thread::sleep_for(PostedKeys::kForgetAfter * 2 / 5);
  EXPECT_TRUE(keys.takeIfPosted(38, true));
  EXPECT_FALSE(keys.takeIfPosted(50, false));
  EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace pv
