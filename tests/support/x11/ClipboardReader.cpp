/*
 * Reads CLIPBOARD as several targets in turn from a separate thread and X connection, while the
 * calling thread spins the main loop so this process can answer as owner. convert requests one
 * conversion into the PV_TEST_READ property of a hidden window and polls up to 3 s for
 * SelectionNotify. readClipboardInTurn runs the conversions in order, gapMs apart, and gives none
 * for each one that fails.
 */
#include "support/x11/ClipboardReader.h"

// Qt before X11: Xlib's macros (None, Bool, Status, ...) break Qt headers.
#include "support/qt/EventLoop.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace pv::test {
namespace {

std::optional<std::string> convert(Display* display, Window window, const std::string& target) {
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  Atom property = XInternAtom(display, "PV_TEST_READ", False);
  XConvertSelection(display, clipboard, XInternAtom(display, target.c_str(), False), property,
                    window, CurrentTime);
  XFlush(display);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  XEvent event;
  // Polling instead of blocking keeps the 3 s deadline; a reply that never comes gives none.
  while (!XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (event.xselection.property == None) return std::nullopt;
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char* data = nullptr;
  // Asks for up to 1 << 20 32-bit units (4 MiB) and deletes the property after reading, so the
  // next conversion on the same window starts with no old value.
  if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type,
                         &format, &count, &remaining, &data) != Success) {
    return std::nullopt;
  }
  // For 8-bit data, format / 8 is 1, so the string holds exactly count bytes.
  std::string bytes(reinterpret_cast<char*>(data), count * (format / 8));
  if (data) XFree(data);
  return bytes;
}

}  // namespace

std::vector<std::optional<std::string>> readClipboardInTurn(const std::vector<std::string>& targets,
                                                            int gapMs) {
  std::vector<std::optional<std::string>> results(targets.size());
  std::atomic<bool> done{false};
  std::thread reader([&] {
    Display* display = XOpenDisplay(nullptr);
    if (display) {
      Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
      for (size_t i = 0; i < targets.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        results[i] = convert(display, window, targets[i]);
      }
      XCloseDisplay(display);
    }
    done = true;
  });
  // The lambda captures results and targets by reference, so join waits for the thread even when
  // the 20 s wait has run out.
  waitUntil([&] { return done.load(); }, 20000);
  reader.join();
  return results;
}

}  // namespace pv::test
