/*
 * Holds an X selection from a thread and connection of its own and serves the configured targets
 * on request. The constructor starts run and spins until ready_, which run sets on every path,
 * including when no display opens; started_ then tells whether the selection was taken. run counts
 * each SelectionRequest and, by Misbehaviour, ignores it, closes the connection, or passes it to
 * answer, which writes the reply property and sends SelectionNotify. The destructor sets stop_ and
 * joins, and the 5 ms poll bounds how long that wait takes.
 */
#include "support/x11/ClipboardOwner.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <vector>

namespace pv::test {

ClipboardOwner::ClipboardOwner(std::map<std::string, std::string> targets,
                               Misbehaviour misbehaviour, std::string selection)
    : targets_(std::move(targets)), misbehaviour_(misbehaviour), selection_(std::move(selection)) {
  thread_ = std::thread([this] { run(); });
  while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ClipboardOwner::~ClipboardOwner() {
  stop_ = true;
  thread_.join();
}

void ClipboardOwner::run() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    ready_ = true;
    return;
  }
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(display, selection_.c_str(), False);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  // XSetSelectionOwner returns no result, so ownership is read back from the server.
  started_ = XGetSelectionOwner(display, clipboard) == window;
  ready_ = true;
  while (!stop_) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != SelectionRequest) continue;
      ++requests_;
      // The request is counted but gets no SelectionNotify, so the requestor waits until its own
      // deadline.
      if (misbehaviour_ == Misbehaviour::neverAnswer) continue;
      bool isTargets = event.xselectionrequest.target == XInternAtom(display, "TARGETS", False);
      // TARGETS is still answered so the requestor goes on to ask for data; closing the connection
      // makes the server destroy the window and drop the ownership.
      if (!isTargets && misbehaviour_ == Misbehaviour::vanishOnDataRequest) {
        XCloseDisplay(display);
        vanished_ = true;
        return;
      }
      answer(display, event.xselectionrequest);
    }
    // Answers as soon as a request arrives, as an event loop would.
    pollfd socket{ConnectionNumber(display), POLLIN, 0};
    poll(&socket, 1, 5);
  }
  XCloseDisplay(display);
}

void ClipboardOwner::answer(Display* display, const XSelectionRequestEvent& request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // A requestor that gives property None gets the reply in a property named after the target.
  Atom property = request.property ? request.property : request.target;
  if (request.target == XInternAtom(display, "TARGETS", False)) {
    // TARGETS lists itself first, then each configured target: a map with "UTF8_STRING" and
    // "text/html" gives three atoms, written as format 32 of type ATOM.
    std::vector<Atom> atoms{request.target};
    for (const auto& entry : targets_)
      atoms.push_back(XInternAtom(display, entry.first.c_str(), False));
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    reply.property = property;
  } else {
    char* name = XGetAtomName(display, request.target);
    // A target missing from the map leaves reply.property None, which tells the requestor the
    // conversion was refused.
    auto found = targets_.find(name ? name : "");
    if (name) XFree(name);
    if (found != targets_.end()) {
      ++dataRequests_;
      XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(found->second.data()),
                      static_cast<int>(found->second.size()));
      reply.property = property;
    }
  }
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(display);
}

Window clipboardOwnerWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return None;
  Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
  XCloseDisplay(display);
  return owner;
}

}  // namespace pv::test
