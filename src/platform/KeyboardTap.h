#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Expected.h"

namespace pv {

// Key codes of the keys that the expansion code tells apart.
namespace keycode {
constexpr int64_t kV = 9;
constexpr int64_t kReturn = 36;
constexpr int64_t kSpace = 49;
constexpr int64_t kDelete = 51;
constexpr int64_t kKeypadEnter = 76;
// Insert, where the Help key stands on the keyboard these codes come from.
constexpr int64_t kInsert = 114;
}  // namespace keycode

// Flag bits of a key event.
namespace keyflag {
constexpr uint64_t kCapsLock = 0x10000;
constexpr uint64_t kShift = 0x20000;
constexpr uint64_t kControl = 0x40000;
constexpr uint64_t kOption = 0x80000;
constexpr uint64_t kCommand = 0x100000;
// The modifiers that make a key a shortcut rather than typing.
constexpr uint64_t kChord = kControl | kOption | kCommand;
}  // namespace keyflag

// Types of what a tap hands its callback.
namespace keyevent {
constexpr uint32_t kKeyDown = 10;
constexpr uint32_t kKeyUp = 11;
// The tap was switched off because a callback took too long.
constexpr uint32_t kTapDisabledByTimeout = 0xFFFFFFFE;
// The tap was switched off by user input.
constexpr uint32_t kTapDisabledByUserInput = 0xFFFFFFFF;
}  // namespace keyevent

// One key pressed or released somewhere in the session.
struct KeyEvent {
  int64_t keyCode = 0;
  uint64_t flags = 0;
  // What the key produces under the current layout and modifiers, UTF-8;
  // empty for keys that produce no text. A press carries what it types.
  std::string characters;
};

// A session-wide listener to key events: every release, and every press of
// a key that is not a modifier (a held key repeats as presses). It never
// changes or swallows an event: what the callback gives back is passed on as
// it is. Modifier keys pressed or released alone are not delivered, nor are
// the keys this program posted itself where the tap can tell them.
class KeyboardTap {
 public:
  // Runs on the main thread for every delivered event; `userInfo` is the
  // value given when the tap was created.
  using Callback = const KeyEvent& (*)(KeyboardTap* proxy, uint32_t type, const KeyEvent& event,
                                       void* userInfo);

  virtual ~KeyboardTap() = default;

  // Hooks the tap into the main loop, or takes it out; only a hooked tap
  // delivers anything.
  virtual void addToMainLoop() = 0;
  virtual void removeFromMainLoop() = 0;

  // A disabled tap delivers nothing.
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;

  // Delivers, before it returns, the events the session has already handled
  // and the tap can read without waiting; a tap that always delivers at
  // once has nothing to do.
  virtual void deliverPendingEvents() {}
};

// Why no tap could be had; the permission prompt words each cause its own way.
struct KeyboardTapError {
  enum class Kind {
    noDisplay,         // no X server to connect to (none set, or Wayland only)
    missingExtension,  // the server lacks RECORD or XKB
    noKeymap,          // the keyboard's keymap could not be read
    recordingFailed,   // the server refused the recording
  };
  Kind kind;
  std::string message;
};

using KeyboardTapResult = Expected<std::unique_ptr<KeyboardTap>, KeyboardTapError>;

// Creates a tap that is neither hooked in nor enabled yet, or says why the
// session offers no way to listen.
using KeyboardTapFactory =
    std::function<KeyboardTapResult(KeyboardTap::Callback callback, void* userInfo)>;

}  // namespace pv
