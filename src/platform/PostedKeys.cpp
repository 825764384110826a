#include "platform/PostedKeys.h"

namespace pv {

void PostedKeys::forgetOld(Clock::time_point now) {
  while (!events_.empty() && now - events_.front().at > kForgetAfter) events_.pop_front();
}

void PostedKeys::posted(uint32_t nativeCode, bool down) {
  Clock::time_point now = Clock::now();
  forgetOld(now);
  events_.push_back({nativeCode, down, now});
}

bool PostedKeys::takeIfPosted(uint32_t nativeCode, bool down) {
  forgetOld(Clock::now());
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (it->code != nativeCode || it->down != down) continue;
    events_.erase(it);
    return true;
  }
  return false;
}

}  // namespace pv
