#pragma once

#include <optional>

#include "model/Observable.h"

namespace pv {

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
  // The matched note to paste; starts as none. A template only so that this
  // header does not need the note class: call it as noteToCopy().
  template <typename Note = NoteV3>
  static ObservableValue<std::optional<Note>>& noteToCopy() {
    static ObservableValue<std::optional<Note>> value(std::nullopt);
    return value;
  }
};

// Raised after the realtime listeners stored notes or abbreviations.
Signal& dataDidChange();

}  // namespace pv
