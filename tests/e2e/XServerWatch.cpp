#include "XServerWatch.h"

#include <X11/Xlib.h>
#include <X11/extensions/record.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

#include "Figures.h"
#include "platform/linux/KeyTranslation.h"

namespace pv::e2e {
namespace {

Display* display(void* handle) { return static_cast<Display*>(handle); }

struct Recorded {
  std::vector<XServerWatch::Key>* keys;
  std::mutex* mutex;
};

void recorded(XPointer closure, XRecordInterceptData* data) {
  auto* into = reinterpret_cast<Recorded*>(closure);
  if (data->category == XRecordFromServer) {
    auto key = x11::parseRecordedKey(data->data, size_t(data->data_len) * 4);
    if (key) {
      std::lock_guard lock(*into->mutex);
      into->keys->push_back({now(), key->keycode, key->pressed});
    }
  }
  XRecordFreeData(data);
}

}  // namespace

XServerWatch::~XServerWatch() {
  stop_ = true;
  if (prober_.joinable()) prober_.join();
  if (recorder_.joinable()) recorder_.join();
  if (context_) {
    XRecordDisableContext(display(controlDisplay_), context_);
    XRecordFreeContext(display(controlDisplay_), context_);
    XSync(display(controlDisplay_), False);
  }
  for (void* handle : {recordDisplay_, controlDisplay_, probeDisplay_})
    if (handle) XCloseDisplay(display(handle));
}

bool XServerWatch::start() {
  XInitThreads();
  recordDisplay_ = XOpenDisplay(nullptr);
  controlDisplay_ = XOpenDisplay(nullptr);
  probeDisplay_ = XOpenDisplay(nullptr);
  if (!recordDisplay_ || !controlDisplay_ || !probeDisplay_) return false;
  int major = 0, minor = 0;
  if (!XRecordQueryVersion(display(controlDisplay_), &major, &minor)) return false;
  XRecordRange* range = XRecordAllocRange();
  if (!range) return false;
  range->device_events.first = KeyPress;
  range->device_events.last = KeyRelease;
  XRecordClientSpec clients = XRecordAllClients;
  context_ = XRecordCreateContext(display(controlDisplay_), 0, &clients, 1, &range, 1);
  XFree(range);
  if (!context_) return false;
  XSync(display(controlDisplay_), False);
  auto* into = new Recorded{&keys_, &mutex_};
  if (!XRecordEnableContextAsync(display(recordDisplay_), context_, recorded,
                                 reinterpret_cast<XPointer>(into))) {
    delete into;
    return false;
  }
  recorder_ = std::thread([this, into] {
    record();
    delete into;
  });
  prober_ = std::thread([this] { probe(); });
  return true;
}

void XServerWatch::record() {
  pollfd fd{ConnectionNumber(display(recordDisplay_)), POLLIN, 0};
  while (!stop_) {
    fd.revents = 0;
    poll(&fd, 1, 20);
    XRecordProcessReplies(display(recordDisplay_));
  }
}

void XServerWatch::probe() {
  Display* probe = display(probeDisplay_);
  auto next = std::chrono::steady_clock::now();
  while (!stop_) {
    double start = now();
    Window focus;
    int revert;
    XGetInputFocus(probe, &focus, &revert);
    double end = now();
    {
      std::lock_guard lock(mutex_);
      trips_.push_back({start, end});
    }
    next += std::chrono::milliseconds(1);
    auto current = std::chrono::steady_clock::now();
    // After a stall, on from now rather than in a burst of catching up.
    if (next < current) next = current;
    std::this_thread::sleep_until(next);
  }
}

uint8_t XServerWatch::keycode(const std::string& keysymName) const {
  KeySym keysym = XStringToKeysym(keysymName.c_str());
  if (keysym == NoSymbol || !controlDisplay_) return 0;
  return XKeysymToKeycode(display(controlDisplay_), keysym);
}

std::vector<XServerWatch::Key> XServerWatch::keysSince(double from) const {
  std::lock_guard lock(mutex_);
  std::vector<Key> keys;
  for (const Key& key : keys_)
    if (key.t >= from) keys.push_back(key);
  return keys;
}

std::optional<XServerWatch::Key> XServerWatch::firstKey(double from, uint8_t keycode,
                                                        bool pressed) const {
  std::lock_guard lock(mutex_);
  for (const Key& key : keys_)
    if (key.t >= from && key.keycode == keycode && key.pressed == pressed) return key;
  return std::nullopt;
}

double XServerWatch::longestRoundTrip(double from, double to) const {
  std::lock_guard lock(mutex_);
  double longest = 0;
  // Samples are in order of their start; one under way at `from` began
  // before it.
  auto first = std::lower_bound(trips_.begin(), trips_.end(), from - 1000.0,
                                [](const RoundTrip& trip, double t) { return trip.start < t; });
  for (auto it = first; it != trips_.end() && it->start <= to; ++it)
    if (it->end >= from) longest = std::max(longest, it->end - it->start);
  return longest;
}

size_t XServerWatch::roundTrips() const {
  std::lock_guard lock(mutex_);
  return trips_.size();
}

}  // namespace pv::e2e
