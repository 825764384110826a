/*
 * Acts as a pasting X client from a thread and connection of its own. The constructor starts run
 * and waits up to 5 s for ready_, which follows the optional mapping and focusing of the window.
 * read hands a target and selection to the thread under mutex_. run takes the request, converts
 * the selection, reads the reply directly or as INCR chunks, stores bytes_ under the mutex and
 * then sets done_. Options add a pause before each chunk, a stall, or closing the connection
 * partway; chunks_, incr_ and lastTakeBegan_ record how the transfer went.
 */
#include "support/x11/SelectionRequestor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>

namespace pv::test {
namespace {

using Clock = std::chrono::steady_clock;

// The next event of the type for the window, or false at the deadline.
bool nextEvent(Display* display, Window window, int type, XEvent* event,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // Polls so that the limit holds; events of other types or for other windows stay queued for
  // later calls.
  auto deadline = Clock::now() + limit;
  while (!XCheckTypedWindowEvent(display, window, type, event)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

SelectionRequestor::SelectionRequestor(Options options) : options_(options) {
  thread_ = std::thread([this] { run(); });
  // Construction returns after 5 s even if the thread is still trying to get focus; ready() is
  // then false.
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!ready_ && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SelectionRequestor::~SelectionRequestor() {
  stop_ = true;
  thread_.join();
}

// A request not yet taken by the thread is overwritten; done_ is cleared so that done() refers to
// this read.
void SelectionRequestor::read(const std::string& target, const std::string& selection) {
  std::lock_guard lock(mutex_);
  target_ = target;
  selection_ = selection;
  requested_ = true;
  done_ = false;
}

std::optional<std::string> SelectionRequestor::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

void SelectionRequestor::run() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    ready_ = true;
    return;
  }
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
  // PropertyChangeMask delivers the PropertyNotify events that drive INCR; StructureNotifyMask
  // delivers MapNotify.
  XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
  if (options_.takeFocus) {
    XMapRaised(display, window);
    XEvent event;
    if (nextEvent(display, window, MapNotify, &event)) {
      // The window manager may hand the focus elsewhere first.
      for (int attempt = 0; attempt < 50 && !focused_; ++attempt) {
        // Up to 50 tries 20 ms apart, about 1 s, before focused_ is left false.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        Window focus;
        int revert;
        XGetInputFocus(display, &focus, &revert);
        focused_ = focus == window;
        if (!focused_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  ready_ = true;
  while (!stop_) {
    std::string target;
    std::string selection;
    {
      std::lock_guard lock(mutex_);
      // Clearing requested_ under the lock makes each read run once; a read made during a transfer
      // is taken on the next loop turn.
      if (requested_) {
        requested_ = false;
        target = target_;
        selection = selection_;
      }
    }
    // An empty target counts as no request, so read with an empty target is consumed without a
    // conversion and done_ stays false.
    if (target.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    Atom property = XInternAtom(display, "PV_TEST_PASTE", False);
    XConvertSelection(display, XInternAtom(display, selection.c_str(), False),
                      XInternAtom(display, target.c_str(), False), property, window, CurrentTime);
    XFlush(display);
    std::optional<std::string> result;
    XEvent event;
    bool vanished = false;
    // No reply within 10 s and a refusal (property None) both leave result empty.
    if (nextEvent(display, window, SelectionNotify, &event) && event.xselection.property != None) {
      auto take = [&](Atom* type) -> std::optional<std::string> {
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1 << 26, True, AnyPropertyType, type,
                               &format, &count, &remaining, &data) != Success ||
            *type == None) {
          return std::nullopt;
        }
        // With format 32, Xlib returns each item as a long, so three 32-bit items fill 3 ×
        // sizeof(long) bytes of the buffer, 24 on a 64-bit system.
        std::string bytes(reinterpret_cast<char*>(data),
                          count * (format == 32 ? sizeof(long) : format / 8));
        if (data) XFree(data);
        return bytes;
      };
      Atom type = None;
      result = take(&type);
      // Taking the INCR property deleted it, which tells the owner to write the first chunk; the
      // result is then built from the chunks.
      if (result && type == XInternAtom(display, "INCR", False)) {
        incr_ = true;
        result = std::string();
        for (;;) {
          if (!nextEvent(display, window, PropertyNotify, &event)) {
            result.reset();
            break;
          }
          // Only new values of the paste property are chunks; the PropertyDelete notices caused by
          // take are skipped.
          if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue)
            continue;
          if (options_.chunkPauseMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.chunkPauseMs));
          }
          // Recorded after any chunkPauseMs pause, just before the property is taken.
          auto began = Clock::now().time_since_epoch().count();
          std::optional<std::string> chunk = take(&type);
          if (!chunk) continue;  // the INCR property itself, taken already
          lastTakeBegan_ = began;
          ++chunks_;
          // chunks_ includes the chunk just taken: with vanishAfterChunks 2, the connection closes
          // right after the second chunk and the read gives none.
          if (options_.vanishAfterChunks >= 0 && chunks_ >= options_.vanishAfterChunks) {
            vanished = true;
            result.reset();
            break;
          }
          // The chunk just taken was deleted, so the owner writes another one, which is never
          // taken while the connection stays open.
          if (options_.stallAfterChunks >= 0 && chunks_ >= options_.stallAfterChunks) {
            result.reset();
            break;
          }
          // A zero-length chunk ends the transfer and is counted in chunks_.
          if (chunk->empty()) break;
          *result += *chunk;
        }
      }
    }
    {
      std::lock_guard lock(mutex_);
      bytes_ = result;
    }
    // done_ is set after bytes_ is stored, so a caller that sees done() reads the final bytes.
    done_ = true;
    // After closing the connection the thread ends, and later reads are never performed.
    if (vanished) {
      XCloseDisplay(display);
      return;
    }
  }
  XCloseDisplay(display);
}

}  // namespace pv::test
