#include "model/state/GlobalVariables.h"

#include "model/notes/NoteV3.h"
#include "model/signin/AuthManager.h"
#include "platform/Services.h"

namespace pv {
namespace {

// Registered at load, so that a sign-out publishes false even before the
// sign-in state was first read, as it did when the store published it.
[[maybe_unused]] const bool kFollowsSignOut = [] {
  AuthManager::shared().addSignOutListener([] { GlobalVariables::isLoggedIn().publish(false); });
  return true;
}();

}  // namespace

ObservableValue<bool>& GlobalVariables::accessibilityTrusted() {
  static ObservableValue<bool> value([] {
    Accessibility* accessibility = services::accessibility();
    return accessibility && accessibility->isProcessTrusted();
  }());
  return value;
}

ObservableValue<GlobalVariables::WindowLifeCycle>& GlobalVariables::windowLifeCycle() {
  static ObservableValue<WindowLifeCycle> value(WindowLifeCycle::didResignKey);
  return value;
}

ObservableValue<bool>& GlobalVariables::isLoggedIn() {
  static ObservableValue<bool> value(AuthManager::shared().value(AuthManager::kUID).has_value());
  return value;
}

ObservableValue<std::optional<NoteV3>>& GlobalVariables::noteToCopy() {
  static ObservableValue<std::optional<NoteV3>> value(std::nullopt);
  return value;
}

Signal& dataDidChange() {
  static Signal signal;
  return signal;
}

}  // namespace pv
