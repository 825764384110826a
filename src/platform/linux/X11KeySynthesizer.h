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
// Both holds grab the keyboard: the session's keys (the keyboard's and
// other programs' XTEST keys, xdotool's) come to this connection instead,
// are kept, and go in at the end of the hold. Our own keys are posted with
// the keyboard let go for that moment, under a grab of the server held only
// while they are sent: no other client waits across a pause. The focused
// window sees its focus go and come back around each of our keys. Where
// another program holds the keyboard, nothing is kept and their keys may
// come between ours.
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
  // A grab of the server. Every other connection of this program waits
  // too, Qt's included: nothing between stop and release may make a round
  // trip on one (a clipboard read, a window query), or it hangs until the
  // release, which it then never does. Released by the destructor too.
  void stopOtherPrograms(bool stop) override;
  // Key events come to this connection instead of the focused window, and
  // are posted again at the release. Released by the destructor too.
  bool holdSessionKeys() override;
  void releaseSessionKeys() override;

  struct Impl;

 private:
  explicit X11KeySynthesizer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pv
