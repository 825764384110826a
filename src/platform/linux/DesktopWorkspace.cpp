#include "platform/linux/DesktopWorkspace.h"

// Qt first: Xlib defines macros (None, Bool, Status) that clash with Qt's names.
#include <QDesktopServices>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace pv {
namespace {}  // namespace

struct DesktopWorkspace::Display {
  ::Display* connection = nullptr;
  Atom activeWindow = None;

  ~Display() {
    if (connection) XCloseDisplay(connection);
  }

  // Opened on first need: the program may start before the display is there.
  bool open() {
    if (connection) return true;
    connection = XOpenDisplay(nullptr);
    if (!connection) return false;
    activeWindow = XInternAtom(connection, "_NET_ACTIVE_WINDOW", False);
    return true;
  }
};

DesktopWorkspace::DesktopWorkspace() : display_(std::make_unique<Display>()) {}
DesktopWorkspace::~DesktopWorkspace() = default;

bool isOpenableURL(const std::string& url) {
  QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  return parsed.isValid() && !parsed.scheme().isEmpty() && !parsed.isRelative();
}

bool DesktopWorkspace::openURL(const std::string& url) {
  if (!isOpenableURL(url)) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

std::optional<WindowHandle> DesktopWorkspace::frontmostWindow() {
  if (!display_->open()) return std::nullopt;
  ::Display* connection = display_->connection;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(connection, DefaultRootWindow(connection), display_->activeWindow,
                                  0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
  std::optional<WindowHandle> window;
  if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data) {
    Window value = *reinterpret_cast<Window*>(data);
    if (value != None) window = static_cast<WindowHandle>(value);
  }
  if (data) XFree(data);
  return window;
}

std::optional<WindowClass> DesktopWorkspace::windowClass(WindowHandle window) {
  if (window == 0 || !display_->open()) return std::nullopt;
  // A window may be gone by the time it is asked about. A request with a
  // reply hands its error to the caller, not to Xlib's handler, which would
  // end the program: one round trip, asked just before the paste.
  xcb_connection_t* connection = XGetXCBConnection(display_->connection);
  xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, static_cast<xcb_window_t>(window), XCB_ATOM_WM_CLASS,
                       XCB_ATOM_STRING, 0, 1024);
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, &error);
  std::free(error);
  if (!reply) return std::nullopt;
  std::optional<WindowClass> found;
  if (reply->type == XCB_ATOM_STRING && reply->format == 8) {
    // The instance name, a NUL, the class name (and mostly a NUL).
    const char* bytes = static_cast<const char*>(xcb_get_property_value(reply));
    size_t length = static_cast<size_t>(xcb_get_property_value_length(reply));
    size_t instanceEnd = strnlen(bytes, length);
    std::string instance(bytes, instanceEnd);
    std::string name;
    if (instanceEnd < length) {
      const char* rest = bytes + instanceEnd + 1;
      name.assign(rest, strnlen(rest, length - instanceEnd - 1));
    }
    found = WindowClass{std::move(instance), std::move(name)};
  }
  std::free(reply);
  return found;
}

bool DesktopWorkspace::activate(WindowHandle window) {
  if (window == 0 || !display_->open()) return false;
  ::Display* connection = display_->connection;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.serial = 0;
  event.xclient.send_event = True;
  event.xclient.display = connection;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = display_->activeWindow;
  event.xclient.format = 32;
  // Source 2: a pager, which window managers obey without focus-stealing
  // checks; the user asked for this window to be back in front.
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = 0;
  int sent = XSendEvent(connection, DefaultRootWindow(connection), False,
                        SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(connection);
  return sent != 0;
}

}  // namespace pv
