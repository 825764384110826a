#include "platform/Services.h"

#include <chrono>
#include <cmath>

namespace pv {

double SystemClock::now() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

namespace services {
namespace {

Keychain* gKeychain = nullptr;
const Clock* gClock = nullptr;
MainQueue* gMainQueue = nullptr;
Accessibility* gAccessibility = nullptr;
SystemWorkspace* gWorkspace = nullptr;
LoginItems* gLoginItems = nullptr;

const SystemClock& systemClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace

Keychain* keychain() { return gKeychain; }
void setKeychain(Keychain* keychain) { gKeychain = keychain; }

const Clock& clock() { return gClock ? *gClock : systemClock(); }
void setClock(const Clock* clock) { gClock = clock; }

MainQueue* mainQueue() { return gMainQueue; }
void setMainQueue(MainQueue* queue) { gMainQueue = queue; }

Accessibility* accessibility() { return gAccessibility; }
void setAccessibility(Accessibility* accessibility) { gAccessibility = accessibility; }

SystemWorkspace* workspace() { return gWorkspace; }
void setWorkspace(SystemWorkspace* workspace) { gWorkspace = workspace; }

LoginItems* loginItems() { return gLoginItems; }
void setLoginItems(LoginItems* loginItems) { gLoginItems = loginItems; }

int64_t nowSeconds() { return static_cast<int64_t>(std::floor(clock().now())); }

}  // namespace services
}  // namespace pv
