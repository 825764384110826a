#include "platform/linux/XdgAutostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Directories.h"
#include "platform/linux/FileReplacement.h"

namespace pv {
namespace {

std::string errnoText() { return std::strerror(errno); }

std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Hidden=true in the [Desktop Entry] group.
bool isHidden(std::istream& in) {
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (trimmed(line.substr(0, equals)) == "Hidden") {
      return trimmed(line.substr(equals + 1)) == "true";
    }
  }
  return false;
}

}  // namespace

std::string desktopExecArgument(const std::string& argument) {
  // Quoting rule of the Exec key: inside double quotes ", `, $ and \ take a
  // backslash; the string rule then doubles every backslash, and % is the
  // field-code escape.
  std::string quoted = "\"";
  for (char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
        quoted += "\\\\";
        quoted += c;
        break;
      case '\\':
        quoted += "\\\\\\\\";
        break;
      case '%':
        quoted += "%%";
        break;
      case '\n':
        quoted += "\\n";
        break;
      default:
        quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

XdgAutostart::XdgAutostart(std::filesystem::path program,
                           std::optional<std::filesystem::path> folder)
    : program_(std::move(program)), folder_(std::move(folder)) {}

std::optional<std::filesystem::path> XdgAutostart::entryPath(const std::string& identifier) const {
  if (identifier.empty() || identifier.find('/') != std::string::npos || identifier[0] == '.') {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> folder = folder_;
  if (!folder) {
    std::optional<std::filesystem::path> config = configHome();
    if (!config) return std::nullopt;
    folder = *config / "autostart";
  }
  return *folder / (identifier + ".desktop");
}

std::string XdgAutostart::entryText() const {
  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=Pravik\n"
       << "Comment=Expands typed abbreviations into notes\n"
       << "Exec=" << desktopExecArgument(program_.string()) << " --launchedAtLogin\n"
       << "Terminal=false\n"
       << "X-GNOME-Autostart-enabled=true\n";
  return text.str();
}

bool XdgAutostart::isEnabled(const std::string& identifier) {
  std::optional<std::filesystem::path> path = entryPath(identifier);
  if (!path) return false;
  std::ifstream in(*path);
  if (!in) return false;
  return !isHidden(in);
}

Status XdgAutostart::registerItem(const std::string& identifier) {
  std::optional<std::filesystem::path> path = entryPath(identifier);
  if (!path) return Status::failure("no config folder for the autostart entry (HOME is not set)");
  return replaceFileAtomically(*path, entryText(), 0644);
}

Status XdgAutostart::unregisterItem(const std::string& identifier) {
  std::optional<std::filesystem::path> path = entryPath(identifier);
  if (!path) return Status::failure("no config folder for the autostart entry (HOME is not set)");
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
    return Status::failure("cannot remove " + path->string() + ": " + errnoText());
  }
  return Status::success();
}

}  // namespace pv
