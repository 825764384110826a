#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pv {

// A top-level window of the session (an X11 window id here).
using WindowHandle = uint64_t;

// What kind of application a window belongs to: its WM_CLASS here, the
// instance name and the class name ("xterm", "XTerm").
struct WindowClass {
  std::string instance;
  std::string name;
};

// The desktop around the program: opening addresses, and the window in front.
// (Not the model's Workspace, a team's folder of notes.)
class SystemWorkspace {
 public:
  virtual ~SystemWorkspace() = default;

  // Opens the address with the desktop's default handler; false when it
  // could not be handed over.
  virtual bool openURL(const std::string& url) = 0;
  // The window that has the focus now, or none.
  virtual std::optional<WindowHandle> frontmostWindow() = 0;
  // Asks the window manager to give the window the focus.
  virtual bool activate(WindowHandle window) = 0;
  // The window's class, or none when it tells none.
  virtual std::optional<WindowClass> windowClass(WindowHandle window) = 0;
};

}  // namespace pv
