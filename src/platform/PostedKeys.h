#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace pv {

// The key events this program posted, by their native key code, so that a
// listener to the session's keys can tell them from the user's. A posted
// event the listener never saw is forgotten after a while.
class PostedKeys {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kForgetAfter{2000};

  void posted(uint32_t nativeCode, bool down);
  // True when an event of that code and direction was posted and not seen
  // yet; the oldest such one then counts as seen. A user's key that meets
  // one of ours in flight may be taken for it: the two do the same.
  bool takeIfPosted(uint32_t nativeCode, bool down);
  bool empty() const { return events_.empty(); }

 private:
  struct Event {
    uint32_t code;
    bool down;
    Clock::time_point at;
  };
  void forgetOld(Clock::time_point now);

  std::deque<Event> events_;
};

}  // namespace pv
