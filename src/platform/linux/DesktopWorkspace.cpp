#include "platform/linux/DesktopWorkspace.h"

// Qt first: Xlib defines macros (None, Bool, Status) that clash with Qt's names.
#include <QDesktopServices>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pv {
namespace {

// A window may be gone by the time it is asked about; Xlib's default
// handler would end the program on the error that brings.
class IgnoredErrors {
 public:
  explicit IgnoredErrors(::Display* display) : display_(display) {
    XSync(display_, False);
    previous_ = XSetErrorHandler(&ignore);
  }
  ~IgnoredErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }

 private:
  static int ignore(::Display*, XErrorEvent*) { return 0; }
  ::Display* display_;
  int (*previous_)(::Display*, XErrorEvent*) = nullptr;
};

}  // namespace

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
  IgnoredErrors ignored(display_->connection);
  XClassHint hint{};
  if (!XGetClassHint(display_->connection, static_cast<Window>(window), &hint)) {
    return std::nullopt;
  }
  WindowClass found{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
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
