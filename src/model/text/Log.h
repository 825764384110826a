#pragma once

#include <cstddef>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pv::Log {

// Severities, ordered by their raw values.
enum class Level : int { trace = 0, debug = 1, info = 2, error = 3, critical = 4 };

// The level of a raw value from 0 to 4; none for any other.
std::optional<Level> levelFromRawValue(int rawValue);

// A topic of a line; any integer makes one.
struct Hashtag {
  int rawValue;
  bool operator==(const Hashtag&) const = default;
};

struct HashtagHash {
  size_t operator()(Hashtag tag) const noexcept { return std::hash<int>{}(tag.rawValue); }
};
using Hashtags = std::unordered_set<Hashtag, HashtagHash>;

struct Configuration {
  Level minimumLevel;
  std::vector<std::string> fileAllowList;  // file base names; empty allows every file
  Hashtags requiredHashtags;               // empty requires none
  Hashtags excludedHashtags;
};

// Minimum level info, every file, no required hashtag, hashtag 1 excluded.
// Created once and never changed.
const Configuration& logConfiguration();

// Whether a line from the file passes the configuration. Exclusion wins
// over everything else.
bool passes(const Configuration& configuration, Level level, const Hashtags& hashtags,
            std::string_view file);

// Prints "function: message" and the terminator on standard output when the
// fixed configuration lets the line through. The message is computed only
// then. One item is printed, so the separator is never written.
template <typename Message>
void logMessage(Level level, const Hashtags& hashtags, std::string_view file, const char* function,
                Message&& message, std::string_view separator = " ",
                std::string_view terminator = "\n") {
  (void)separator;
  if (!passes(logConfiguration(), level, hashtags, file)) return;
  std::cout << function << ": ";
  std::cout << std::forward<Message>(message)() << terminator;
}

}  // namespace pv::Log
