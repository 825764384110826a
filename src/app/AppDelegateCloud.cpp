#include "app/AppDelegate.h"
#include "web/CloudServices.h"

namespace pv {

// Once, before any realtime listener starts; the sync listens through the
// database it sets up.
void AppDelegate::configureCloudServices() {
  loginSync = std::make_unique<LoginSync>(pv::configureCloudServices());
}

}  // namespace pv
