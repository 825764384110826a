#pragma once

#include <QRect>
#include <optional>
#include <string>
#include <vector>

namespace pv::e2e {

// Runs a command through the shell; true when it exits with 0.
bool run(const std::string& command);
// A word quoted for the shell.
std::string quoted(const std::string& word);

// xdotool on the session's display.
namespace xdo {
bool activate(const std::string& window);
std::string activeWindow();
// Types the text one key at a time, delayMs between keys.
bool type(const std::string& text, int delayMs = 12);
bool key(const std::string& keys);
bool click(int x, int y);
std::optional<QRect> geometry(const std::string& window);
// Visible windows of a process whose name matches the pattern.
std::vector<std::string> windowsOf(long pid, const std::string& namePattern = ".*");
}  // namespace xdo

// The CLIPBOARD selection, through xclip.
namespace clipboard {
bool setText(const std::string& text);
std::string read(const std::string& type);  // "text/plain", "text/html"
}  // namespace clipboard

}  // namespace pv::e2e
