/*
 * Decides whether a log line is printed: levelFromRawValue maps integers 0 to 4 to levels,
 * logConfiguration holds the one fixed filter, and passes checks level, excluded hashtags,
 * required hashtags, then file name, in that order.
 */
#include "model/text/Log.h"

#include <algorithm>
#include <filesystem>

namespace pv::Log {

std::optional<Level> levelFromRawValue(int rawValue) {
  if (rawValue < 0 || rawValue > 4) return std::nullopt;
  return static_cast<Level>(rawValue);
}

const Configuration& logConfiguration() {
  static const Configuration configuration{Level::info, {}, {}, {Hashtag{1}}};
  return configuration;
}

bool passes(const Configuration& configuration, Level level, const Hashtags& hashtags,
            std::string_view file) {
  // Levels compare by raw value, so with minimum info a debug (1) line fails and an error (3) line
  // goes on.
  if (level < configuration.minimumLevel) return false;
  auto shares = [&](const Hashtags& set) {
    return std::any_of(hashtags.begin(), hashtags.end(),
                       [&](Hashtag tag) { return set.count(tag) > 0; });
  };
  if (shares(configuration.excludedHashtags)) return false;
  // A line with no hashtags shares none, so it fails whenever required hashtags are set.
  if (!configuration.requiredHashtags.empty() && !shares(configuration.requiredHashtags)) {
    return false;
  }
  if (!configuration.fileAllowList.empty()) {
    // Only the stem is compared, so "src/model/Foo.cpp" matches the entry "Foo".
    std::string baseName = std::filesystem::path(file).stem().string();
    const auto& allowed = configuration.fileAllowList;
    if (std::find(allowed.begin(), allowed.end(), baseName) == allowed.end()) return false;
  }
  return true;
}

}  // namespace pv::Log
