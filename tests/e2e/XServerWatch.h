#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pv::e2e {

// The display as another client sees it, from two threads on X connections
// of their own: one records every key press and release of the session
// (RECORD) with the moment it arrived here, the other times an
// XGetInputFocus round trip every millisecond, which stalls while any client
// holds the server. Times are now()'s milliseconds.
class XServerWatch {
 public:
  struct Key {
    double t = 0;
    uint8_t keycode = 0;
    bool pressed = false;
  };

  XServerWatch() = default;
  ~XServerWatch();
  XServerWatch(const XServerWatch&) = delete;
  XServerWatch& operator=(const XServerWatch&) = delete;

  // False without a display or its RECORD extension.
  bool start();

  // The X keycode of a keysym name ("n", "v"); 0 when the keyboard has none.
  uint8_t keycode(const std::string& keysymName) const;
  // The keys recorded from `from` on, in order.
  std::vector<Key> keysSince(double from) const;
  // The first key after `from` with that code and direction.
  std::optional<Key> firstKey(double from, uint8_t keycode, bool pressed) const;
  // The longest round trip that was under way at any moment of [from, to];
  // 0 when the probe measured none there.
  double longestRoundTrip(double from, double to) const;
  // Round trips measured so far.
  size_t roundTrips() const;

 private:
  struct RoundTrip {
    double start = 0;
    double end = 0;
  };
  void record();
  void probe();

  std::atomic<bool> stop_{false};
  std::thread recorder_;
  std::thread prober_;
  void* recordDisplay_ = nullptr;
  void* controlDisplay_ = nullptr;
  void* probeDisplay_ = nullptr;
  unsigned long context_ = 0;
  mutable std::mutex mutex_;
  std::vector<Key> keys_;
  std::vector<RoundTrip> trips_;
};

}  // namespace pv::e2e
