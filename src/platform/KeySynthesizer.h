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
  // meanwhile reach the target as one run. Holding twice is holding once.
  virtual void holdOtherInput(bool hold) { (void)hold; }

  // While stopped, every other program waits, a program that types among
  // them: for a run of keys that such a typist would otherwise outrun. Stop
  // them briefly; nothing may wait for another program in between.
  virtual void stopOtherPrograms(bool stop) { (void)stop; }

  // Keeps the keys the session types (the keyboard's and other programs')
  // from every application until released, without stopping anything else;
  // false when the keyboard cannot be had (another program holds it).
  virtual bool holdSessionKeys() { return false; }
  // Ends that hold: the keys it kept go in, in the order they came; within
  // holdOtherInput, when that ends, after the keys posted meanwhile.
  virtual void releaseSessionKeys() {}
};

}  // namespace pv
