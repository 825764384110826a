#include "app/AppDelegate.h"

namespace pv {

// The realtime database client, configured once before any listener starts.
void AppDelegate::configureCloudServices() {}

}  // namespace pv
