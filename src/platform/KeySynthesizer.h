#pragma once

#include <cstdint>

namespace pv {

// Posts synthesised key events to the session, with the key codes and flag
// bits of KeyboardTap.h.
class KeySynthesizer {
 public:
  virtual ~KeySynthesizer() = default;

  // One key down or up; false when the event could not be made or posted.
  virtual bool postKey(int64_t keyCode, uint64_t flags, bool down) = 0;
};

}  // namespace pv
