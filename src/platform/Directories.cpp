#include "platform/Directories.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace pv {
namespace {

std::optional<std::filesystem::path> envPath(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::filesystem::path(value);
}

// The base-directory rules ignore a relative value: it would name a folder
// under whatever the current folder happens to be.
std::optional<std::filesystem::path> absoluteEnvPath(const char* name) {
  auto path = envPath(name);
  if (!path || !path->is_absolute()) return std::nullopt;
  return path;
}

// user-dirs.dirs is shell syntax: inside double quotes a backslash escapes
// only \" \\ \$ and \`, and stays itself before anything else.
std::string unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() &&
        std::string_view("\"\\$`").find(text[i + 1]) != std::string_view::npos) {
      ++i;
    }
    out += text[i];
  }
  return out;
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<std::filesystem::path> userDirsEntry(const std::filesystem::path& file,
                                                   const std::filesystem::path& home) {
  std::ifstream in(file);
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // Only an unescaped $HOME is the variable.
    const std::string homeVar = "$HOME";
    if (value.rfind(homeVar, 0) == 0) {
      return home / std::filesystem::path(unescaped(value.substr(homeVar.size()))).relative_path();
    }
    value = unescaped(value);
    if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> configHome() {
  if (auto dir = absoluteEnvPath("XDG_CONFIG_HOME")) return dir;
  if (auto home = envPath("HOME")) return *home / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> documentsDirectory() {
  if (auto dir = absoluteEnvPath("XDG_DOCUMENTS_DIR")) return dir;
  auto home = envPath("HOME");
  if (!home) return std::nullopt;
  if (auto config = configHome()) {
    if (auto entry = userDirsEntry(*config / "user-dirs.dirs", *home)) return entry;
  }
  return *home / "Documents";
}

}  // namespace pv
