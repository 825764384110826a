/*
 * Tests Log. Through logMessage, the built-in configuration prints info and above unless hashtag 1
 * is present. Log::passes applies an explicit Configuration: a minimum level, an allow-list of
 * base file names, a required hashtag and an excluded one. levelFromRawValue accepts only raw
 * values 0 to 4.
 */
#include "model/text/Log.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

using Log::Hashtag;
using Log::Level;

TEST(Log, FixedConfigurationPassesInfoAndAboveWithoutHashtagOne) {
  struct Case {
    Level level;
    Log::Hashtags hashtags;
    bool printed;
  };
  const Case cases[] = {
      {Level::trace, {}, false},
      {Level::debug, {}, false},
      {Level::info, {}, true},
      {Level::error, {Hashtag{2}, Hashtag{7}}, true},
      {Level::critical, {Hashtag{1}}, false},
      {Level::critical, {Hashtag{0}, Hashtag{1}, Hashtag{3}}, false},
  };
  for (const auto& c : cases) {
    bool evaluated = false;
    ::testing::internal::CaptureStdout();
    // The message is a closure, and the printed line has the form "function: value".
    Log::logMessage(c.level, c.hashtags, "/src/common/DistributedNotificationCenter.swift",
                    "deinit", [&] {
                      evaluated = true;
                      return 42;
                    });
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, c.printed ? "deinit: 42\n" : "") << static_cast<int>(c.level);
    // A filtered level or an excluded hashtag must skip the closure entirely.
    EXPECT_EQ(evaluated, c.printed) << "the message is computed only when printed";
  }
}

TEST(Log, RequiredHashtagsAndFileAllowList) {
  // Hashtag 5 is needed for a message to pass and hashtag 1 blocks it, whatever else is present.
  Log::Configuration configuration{Level::trace, {"Sync", "README"}, {Hashtag{5}}, {Hashtag{1}}};
  struct Case {
    Log::Hashtags hashtags;
    const char* file;
    bool passes;
  };
  const Case cases[] = {
      {{Hashtag{5}}, "/a/b/Sync.cpp", true},
      {{Hashtag{5}, Hashtag{6}}, "Sync.cpp", true},
      {{Hashtag{6}}, "/a/b/Sync.cpp", false},
      {{}, "/a/b/Sync.cpp", false},
      {{Hashtag{5}, Hashtag{1}}, "/a/b/Sync.cpp", false},
      {{Hashtag{5}}, "/a/b/sync.cpp", false},
      {{Hashtag{5}}, "/a/b/Other.cpp", false},
      {{Hashtag{5}}, "/docs/README", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Log::passes(configuration, Level::debug, c.hashtags, c.file), c.passes) << c.file;
  }
  configuration.minimumLevel = Level::error;
  // The level check applies on its own, even when the file and hashtags pass.
  EXPECT_FALSE(Log::passes(configuration, Level::info, {Hashtag{5}}, "Sync.cpp"));
}

TEST(Log, LevelsFromRawValues) {
  EXPECT_EQ(Log::levelFromRawValue(0), Level::trace);
  EXPECT_EQ(Log::levelFromRawValue(4), Level::critical);
  // Raw values outside 0 to 4 give no level.
  EXPECT_EQ(Log::levelFromRawValue(5), std::nullopt);
  EXPECT_EQ(Log::levelFromRawValue(-1), std::nullopt);
  EXPECT_LT(Level::debug, Level::info);
  EXPECT_GE(Level::critical, Level::error);
}

}  // namespace
}  // namespace pv
