/*
 * Drives the X session for end-to-end tests through shell commands: xdotool for windows, keys and
 * the mouse, and xclip for the clipboard. Window IDs travel as the strings xdotool prints.
 * quoted() protects free text such as name patterns, clipboard contents and file names.
 */
#include "Desktop.h"

#include <QProcess>

#include <cstdlib>
#include <sstream>

#include "support/ShellOutput.h"
#include "support/qt/EventLoop.h"

namespace pv::e2e {

// std::system returns the shell's status, so any nonzero exit, or a failure to start the shell,
// counts as false.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string quoted(const std::string& word) {
  std::string out = "'";
  // Each single quote closes the quoted run, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

namespace xdo {

bool activate(const std::string& window) {
  return run("xdotool windowactivate --sync " + window + " >/dev/null 2>&1");
}

std::string activeWindow() { return test::shellOutput("xdotool getactivewindow 2>/dev/null"); }

bool type(const std::string& text, int delayMs) {
  // The event loop runs meanwhile: a target reports every change on a pipe
  // that only this loop drains, and once the pipe is full the target stops
  // handling input (and reading the pastes) until the typing has ended.
  QProcess xdotool;
  xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
  xdotool.start("xdotool",
                {"type", "--delay", QString::number(delayMs), "--", QString::fromStdString(text)});
  if (!xdotool.waitForStarted(5000)) return false;
  // A fixed 30 s plus the delay and 20 ms more for each byte; 100 bytes at 12 ms allow 33,200 ms.
  int allowedMs = 30000 + int(text.size()) * (delayMs + 20);
  if (!test::waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }, allowedMs)) {
    // On timeout xdotool is killed and the typing counts as failed.
    xdotool.kill();
    xdotool.waitForFinished(3000);
    return false;
  }
  return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool key(const std::string& keys) { return run("xdotool key --delay 20 " + keys); }

bool click(int x, int y) {
  return run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
             " click 1");
}

std::optional<QRect> geometry(const std::string& window) {
  std::istringstream shell(
      test::shellOutput("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
  int x = -1, y = -1, width = -1, height = -1;
  std::string line;
  while (std::getline(shell, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
    // atoi yields 0 for a value that is not a number.
    int value = std::atoi(line.c_str() + eq + 1);
    if (name == "X") x = value;
    if (name == "Y") y = value;
    if (name == "WIDTH") width = value;
    if (name == "HEIGHT") height = value;
  }
  // With no WIDTH line, as when the window is unknown and the output is empty, the result is none;
  // a missing X or Y stays -1.
  if (width < 0) return std::nullopt;
  return QRect(x, y, width, height);
}

std::vector<std::string> windowsOf(long pid, const std::string& namePattern) {
  std::istringstream lines(test::shellOutput("xdotool search --onlyvisible --pid " +
                                             std::to_string(pid) + " --name " +
                                             quoted(namePattern) + " 2>/dev/null"));
  std::vector<std::string> windows;
  // One window ID per output line; empty lines are skipped.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) windows.push_back(line);
  return windows;
}

}  // namespace xdo

namespace clipboard {

bool setText(const std::string& text) {
  // xclip stays behind as the selection's owner until another takes it.
  return run("printf %s " + quoted(text) +
             " | xclip -selection clipboard -t text/plain -i >/dev/null 2>&1");
}

std::string read(const std::string& type) {
  // timeout bounds the read at 5 s when the selection's owner does not answer for the type.
  return test::shellOutput("timeout 5 xclip -selection clipboard -o -t " + quoted(type) +
                           " 2>/dev/null");
}

}  // namespace clipboard
}  // namespace pv::e2e
