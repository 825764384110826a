#pragma once

#include <optional>

#include "model/text/Observable.h"

namespace pv {

// Users of the note to copy include model/notes/NoteV3.h; the note brings the
// store with it, which most readers of the state do not need.
class NoteV3;

// The app-wide observable values through which the parts of the program
// tell each other about sign-in, the note to paste, Accessibility trust and
// window focus. Each is created on first use, which fixes its initial value.
class GlobalVariables {
 public:
  enum class WindowLifeCycle { didBecomeKey, didResignKey };

  GlobalVariables() = delete;

  // The trust state at first use; later changes of the permission are not seen.
  static ObservableValue<bool>& accessibilityTrusted();
  // Starts as didResignKey.
  static ObservableValue<WindowLifeCycle>& windowLifeCycle();
  // Starts true when the sign-in store holds a "uid" item, whatever its
  // text; false when it holds none or cannot be read.
  static ObservableValue<bool>& isLoggedIn();
  // The matched note to paste; starts as none.
  static ObservableValue<std::optional<NoteV3>>& noteToCopy();
};

// Raised after the realtime listeners stored notes or abbreviations.
Signal& dataDidChange();

}  // namespace pv
