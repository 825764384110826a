#include "app/AppDelegate.h"

namespace pv {

// One sign-in callback URL.
void AppDelegate::handleOpenURL(const std::string&) {}

}  // namespace pv
