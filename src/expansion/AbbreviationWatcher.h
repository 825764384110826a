#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/KeyboardTap.h"

namespace pv {

// Watches the session's key-ups for the signed-in user's abbreviations: keeps
// what was typed since the last reset and, when the whole of it equals an
// abbreviation, publishes that abbreviation's note as the note to copy. It
// owns the keyboard tap that feeds it. The application delegate holds one
// and forwards its tap and buffer operations here. Main thread only.
class AbbreviationWatcher {
 public:
  static constexpr size_t kMaximumTypedCharacters = 30;
  static constexpr double kResetInterval = 5.0;
  // When nothing was typed yet: long before any key.
  static constexpr double kDistantPast = -62135596800.0;
  static constexpr const char* kEraseSymbol = "\u232B";

  explicit AbbreviationWatcher(KeyboardTapFactory makeTap);
  ~AbbreviationWatcher();

  // Creates the tap, hooks it into the main loop and enables it; prints
  // "Failed to create event tap" when there is none to be had, and keeps why.
  void installEventTap();
  // Disables the tap and takes it off the main loop; nothing without one.
  void removeEventTap();

  // Every delivered event; gives it back unchanged. `userInfo` is the
  // watcher that created the tap, or null.
  const KeyEvent& handleKeyUpEvent(uint32_t type, const KeyEvent& event, void* userInfo);
  // One key's text: a character or several, or one of the fixed tokens.
  void handleTypedText(const std::string& text);

  // The characters typed since the last reset, at most 30.
  std::string typedBuffer;
  // Seconds since 1970 of the last handled key.
  double lastKeyDate = kDistantPast;
  // Delete keystrokes that remove the last match as the target shows it.
  int pendingDeleteCount = 0;
  std::unique_ptr<KeyboardTap> eventTap;
  // Why the last installEventTap() got no tap; none after one that did.
  std::optional<KeyboardTapError> eventTapError;

 private:
  KeyboardTapFactory makeTap_;
};

// The callback handed to the tap: forwards to the watcher in `userInfo`.
const KeyEvent& eventTapTrampoline(KeyboardTap* proxy, uint32_t type, const KeyEvent& event,
                                   void* userInfo);

}  // namespace pv
