#include "app/AppDelegate.h"

namespace pv {

// One sign-in callback URL.
void AppDelegate::handleOpenURL(const std::string&) {}

// Starts the sync after a sign-in and stops the listeners after a sign-out.
void AppDelegate::handleLoginState(bool) {}

}  // namespace pv
