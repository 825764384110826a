#pragma once

#include <memory>

#include "platform/KeyboardTap.h"

namespace pv {

// A tap that delivers what the test hands it.
class MemoryKeyboardTap final : public KeyboardTap {
 public:
  MemoryKeyboardTap(Callback callback, void* userInfo) : callback_(callback), userInfo_(userInfo) {}

  void addToMainLoop() override { hooked_ = true; }
  void removeFromMainLoop() override { hooked_ = false; }
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  bool isEnabled() const override { return enabled_; }
  bool isHooked() const { return hooked_; }

  // Delivers a key-up as a hooked, enabled tap would; gives back what the
  // callback returned, or none when the tap delivered nothing.
  const KeyEvent* keyUp(const KeyEvent& event);
  // The same for a key-down.
  const KeyEvent* keyDown(const KeyEvent& event);
  // Switches the tap off the way the system does, telling the callback.
  void disableByTimeout();

 private:
  const KeyEvent* deliver(uint32_t type, const KeyEvent& event);

  Callback callback_;
  void* userInfo_;
  bool hooked_ = false;
  bool enabled_ = false;
};

// Makes in-memory taps and remembers the last one; can be made to fail.
class MemoryKeyboardTapFactory {
 public:
  KeyboardTapFactory factory();

  bool failCreation = false;
  KeyboardTapError::Kind failureKind = KeyboardTapError::Kind::noDisplay;
  int created = 0;
  MemoryKeyboardTap* last = nullptr;
};

}  // namespace pv
