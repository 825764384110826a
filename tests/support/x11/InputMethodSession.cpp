#include "support/x11/InputMethodSession.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/qt/EventLoop.h"

namespace pv::test {
namespace {

// fcitx5's group: the "us" keyboard first, so that it starts inactive.
const char kFcitxProfile[] = R"([Groups/0]
Name=Default
Default Layout=us
DefaultIM=hangul

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=hangul
Layout=

[GroupOrder]
0=Default
)";

// Addons the tests do not need: other frontends, panels, the clipboard.
const char kFcitxDisabled[] =
    "clipboard,notificationitem,kimpanel,wayland,waylandim,xim,fcitx4frontend,ibusfrontend,"
    "quickphrase,emoji,spell,unicode,imselector,notifications";

std::string capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// Starts a command in the background; its process id.
int spawn(const std::string& command, const std::string& log) {
  return std::atoi(capture("sh -c '" + command + " >" + log + " 2>&1 & echo $!'").c_str());
}

// Long enough for fcitx5 still reading its addons on a loaded machine.
constexpr int kFcitxAnswerMs = 30000;

bool poll(const std::function<bool()>& condition, int timeoutMs) {
  return waitUntil(condition, timeoutMs);
}

}  // namespace

InputMethodSession::InputMethodSession() {
  char pattern[] = "/tmp/pv-input-method-XXXXXX";
  if (mkdtemp(pattern)) dir_ = pattern;
  std::system(("mkdir -p " + dir_ + "/config/fcitx5").c_str());
  std::ofstream(dir_ + "/config/fcitx5/profile") << kFcitxProfile;
}

InputMethodSession::~InputMethodSession() {
  stop(editor_);
  stopFcitx();
  stopIBus();
  if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
}

bool InputMethodSession::run(const std::string& command) const {
  return std::system(command.c_str()) == 0;
}

void InputMethodSession::stop(int& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 50 && ::kill(pid, 0) == 0; ++i) {
    ::waitpid(pid, nullptr, WNOHANG);
    ::usleep(100000);
  }
  if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, WNOHANG);
  pid = 0;
}

bool InputMethodSession::startFcitx() {
  // Asked through the bus daemon: asking fcitx5 itself would start it.
  auto owner = [] {
    std::string reply = capture(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
        "org.freedesktop.DBus.GetNameOwner string:org.fcitx.Fcitx5 2>/dev/null");
    size_t open = reply.find("string \""), close = reply.rfind('"');
    return open == std::string::npos || close <= open + 8
               ? std::string()
               : reply.substr(open + 8, close - open - 8);
  };
  fcitx_ = spawn("XDG_CONFIG_HOME=" + dir_ + "/config exec fcitx5 -r --disable=" + kFcitxDisabled,
                 dir_ + "/fcitx5.log");
  std::string unique;
  // fcitx5 owns its name before it has read its addons, keyboards and
  // groups, which takes seconds on a first start under load, and answers
  // nothing meanwhile: started is when its controller answers. Asked by
  // its unique name: the service file would start another fcitx5 for the
  // well-known one if this one had died.
  if (fcitx_ > 0 && poll([&] { return !(unique = owner()).empty(); }, 10000) && fcitxState(unique))
    return true;
  std::system(("cat " + dir_ + "/fcitx5.log >&2").c_str());
  return false;
}

std::optional<int> InputMethodSession::fcitxState(const std::string& destination) const {
  std::string reply = capture(
      "dbus-send --session --print-reply --reply-timeout=" + std::to_string(kFcitxAnswerMs) +
      " --dest=" + destination + " /controller org.fcitx.Fcitx.Controller1.State 2>/dev/null");
  size_t at = reply.find("int32 ");
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(reply.c_str() + at + 6);
}

bool InputMethodSession::switchFcitx(bool hangul) {
  // fcitx5-remote waits a second for the answer, which fcitx5 loading its
  // Hangul engine on the first switch can pass; and a switch before the
  // editor's input context has the focus switches nothing.
  const std::string call =
      "dbus-send --session --print-reply --reply-timeout=" + std::to_string(kFcitxAnswerMs) +
      " --dest=org.fcitx.Fcitx5 /controller org.fcitx.Fcitx.Controller1." +
      (hangul ? "Activate" : "Deactivate") + " >/dev/null 2>&1";
  const int wanted = hangul ? 2 : 1;
  return poll([&] { return run(call) && fcitxState("org.fcitx.Fcitx5") == wanted; }, 10000);
}

void InputMethodSession::stopFcitx() { stop(fcitx_); }

bool InputMethodSession::startIBus() {
  // Run in the foreground from here, the daemon ends at once; it forks
  // itself and names its process in its address file.
  run("GSETTINGS_BACKEND=memory ibus-daemon -d --panel=disable >" + dir_ + "/ibus.log 2>&1");
  const std::string addressFiles = "\"${XDG_CONFIG_HOME:-$HOME/.config}\"/ibus/bus/*";
  auto ready = [&] {
    ibus_ = std::atoi(
        capture("sed -n 's/^IBUS_DAEMON_PID=//p' " + addressFiles + " 2>/dev/null").c_str());
    return ibus_ > 0 && run("ibus engine xkb:us::eng >/dev/null 2>&1");
  };
  if (poll(ready, 10000)) return true;
  std::system(("cat " + dir_ + "/ibus.log >&2").c_str());
  return false;
}

void InputMethodSession::stopIBus() { stop(ibus_); }

bool InputMethodSession::startEditor(const std::string& module) {
  std::string modifiers = module == "fcitx" ? "@im=fcitx" : "@im=" + module;
  editor_ = spawn(
      "QT_IM_MODULE=" + module + " XMODIFIERS=" + modifiers + " exec " + PV_INPUT_METHOD_EDITOR,
      dir_ + "/editor.out");
  if (editor_ <= 0) return false;
  bool shown = poll(
      [] {
        return !capture(
                    "xdotool search --onlyvisible --name "
                    "pv-input-method-editor 2>/dev/null")
                    .empty();
      },
      10000);
  if (!shown) return false;
  focusEditor();
  spin(300);
  return true;
}

void InputMethodSession::focusEditor() {
  std::system(
      "xdotool search --onlyvisible --name pv-input-method-editor windowfocus --sync "
      ">/dev/null 2>&1");
}

std::string InputMethodSession::editorText() const {
  std::ifstream in(dir_ + "/editor.out");
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.rfind("TEXT[", 0) == 0 && line.size() >= 6) last = line.substr(5, line.size() - 6);
  }
  return last;
}

}  // namespace pv::test
