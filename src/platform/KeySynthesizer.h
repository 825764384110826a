#pragma once

#include <cstdint>

namespace pv {

// Posts synthesised key events to the session, with the key codes and flag
// bits of KeyboardTap.h. Command stands for the platform's shortcut
// modifier, so (V, Command) is its paste chord.
class KeySynthesizer {
 public:
  virtual ~KeySynthesizer() = default;

  // One key down or up, carrying exactly the modifiers in `flags`; false
  // when the event could not be made or posted.
  virtual bool postKey(int64_t keyCode, uint64_t flags, bool down) = 0;

  // While held, input other programs synthesise waits, so that keys posted
  // meanwhile reach the target as one run. Hold it briefly; nothing may wait
  // for another program in between. Holding twice is holding once.
  virtual void holdOtherInput(bool hold) { (void)hold; }
};

}  // namespace pv
