#include "app/AppDelegate.h"
#include "auth/LoginCallback.h"

namespace pv {

// One sign-in callback URL.
void AppDelegate::handleOpenURL(const std::string& url) {
  pv::handleOpenURL(url, [this](bool force) { decideLaunchPresentation(force); });
}

// Starts the sync after a sign-in and stops the listeners after a sign-out.
void AppDelegate::handleLoginState(bool isLoggedIn) {
  if (loginSync) loginSync->handleLoginState(isLoggedIn);
}

}  // namespace pv
