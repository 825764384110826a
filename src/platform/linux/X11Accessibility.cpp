#include "platform/linux/X11Accessibility.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace pv {
namespace {

enum class Reason { none, wayland, noDisplay, missingExtensions };

Reason findReason() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  if (session && std::strcmp(session, "wayland") == 0) return Reason::wayland;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return Reason::noDisplay;
  int opcode, event, error;
  bool trusted = XQueryExtension(display, "RECORD", &opcode, &event, &error) &&
                 XQueryExtension(display, "XTEST", &opcode, &event, &error);
  XCloseDisplay(display);
  return trusted ? Reason::none : Reason::missingExtensions;
}

}  // namespace

bool X11Accessibility::isProcessTrusted() { return findReason() == Reason::none; }

std::string X11Accessibility::untrustedReason() {
  switch (findReason()) {
    case Reason::none:
      return {};
    case Reason::wayland:
      return "This is a Wayland session: Wayland does not let one program watch or type the "
             "keys of another. Log in to an X11 (Xorg) session to use text expansion.";
    case Reason::noDisplay:
      return "No X display could be opened (DISPLAY is not set or the X server cannot be "
             "reached), so the keyboard cannot be watched.";
    case Reason::missingExtensions:
      return "The X server does not offer the RECORD and XTEST extensions, which are needed to "
             "watch the keyboard and to type the expansion.";
  }
  return {};
}

}  // namespace pv
