#pragma once

#include <memory>

#include "platform/KeySynthesizer.h"
#include "platform/PostedKeys.h"

namespace pv {

// Key events through the XTEST extension on an X connection of its own.
// XTEST presses keys on the server's one keyboard, so flags become modifier
// key presses around the key, and modifiers the user still holds are
// released first: otherwise they would apply to the synthesised key.
// Command and Control both press Control, the paste chord's modifier here.
//
// Holding other input grabs the X server for this connection: the server
// then serves no other client, so other programs' XTEST keys (xdotool's)
// wait until the hold ends. Every other connection of this program waits
// too, Qt's included: nothing between hold and release may make a round
// trip on one (a clipboard read, a window query), or it hangs until the
// hold ends, which it then never does.
class X11KeySynthesizer final : public KeySynthesizer {
 public:
  // None without a display or without XTEST. Every key event sent, modifier
  // presses and releases included, goes into `posted` first (by X keycode
  // and direction), where a keyboard tap sharing it tells them from the
  // user's.
  static std::unique_ptr<X11KeySynthesizer> create(std::shared_ptr<PostedKeys> posted = nullptr);

  ~X11KeySynthesizer() override;

  // Keys the expansion code names (Delete, V, Return, Space, keypad Enter,
  // Insert) by their keysym in the current layout; other codes as the
  // keyboard tap gives them, 0x100 plus the X keycode.
  bool postKey(int64_t keyCode, uint64_t flags, bool down) override;
  // Released by the destructor too.
  void holdOtherInput(bool hold) override;
  // An active grab of the keyboard: key events come to this connection
  // instead of the focused window (which sees the focus go and come back),
  // and are posted again at the release. Released by the destructor too.
  bool holdSessionKeys() override;
  void releaseSessionKeys() override;

  struct Impl;

 private:
  explicit X11KeySynthesizer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pv
