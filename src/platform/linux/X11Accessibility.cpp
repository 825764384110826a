#include "platform/linux/X11Accessibility.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace pv {

bool X11Accessibility::isProcessTrusted() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  if (session && std::strcmp(session, "wayland") == 0) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int opcode, event, error;
  bool trusted = XQueryExtension(display, "RECORD", &opcode, &event, &error) &&
                 XQueryExtension(display, "XTEST", &opcode, &event, &error);
  XCloseDisplay(display);
  return trusted;
}

}  // namespace pv
