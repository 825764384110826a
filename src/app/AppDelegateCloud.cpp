#include "app/AppDelegate.h"
#include "web/CloudServices.h"

namespace pv {

// Once, before any realtime listener starts.
void AppDelegate::configureCloudServices() { pv::configureCloudServices(); }

}  // namespace pv
