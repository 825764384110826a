#include "platform/memory/MemoryKeyboardTap.h"

namespace pv {

const KeyEvent* MemoryKeyboardTap::deliver(uint32_t type, const KeyEvent& event) {
  if (!hooked_ || !enabled_) return nullptr;
  return &callback_(this, type, event, userInfo_);
}

const KeyEvent* MemoryKeyboardTap::keyUp(const KeyEvent& event) {
  return deliver(keyevent::kKeyUp, event);
}

const KeyEvent* MemoryKeyboardTap::keyDown(const KeyEvent& event) {
  return deliver(keyevent::kKeyDown, event);
}

void MemoryKeyboardTap::disableByTimeout() {
  enabled_ = false;
  if (hooked_) callback_(this, keyevent::kTapDisabledByTimeout, KeyEvent{}, userInfo_);
}

KeyboardTapFactory MemoryKeyboardTapFactory::factory() {
  return [this](KeyboardTap::Callback callback, void* userInfo) -> KeyboardTapResult {
    if (failCreation) return KeyboardTapError{failureKind, "creation made to fail"};
    auto tap = std::make_unique<MemoryKeyboardTap>(callback, userInfo);
    last = tap.get();
    ++created;
    return std::unique_ptr<KeyboardTap>(std::move(tap));
  };
}

}  // namespace pv
