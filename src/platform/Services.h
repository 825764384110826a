#pragma once

#include <cstdint>

#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "platform/LoginItems.h"
#include "platform/MainQueue.h"
#include "platform/Workspace.h"

namespace pv {

// The services that the model reaches without knowing which implementation
// stands behind them. The program installs the real ones at start-up; tests
// install in-memory ones. Neither is owned here.
namespace services {

Keychain* keychain();
void setKeychain(Keychain* keychain);

// Never null: the system clock unless another one is installed.
const Clock& clock();
void setClock(const Clock* clock);

// Null until one is installed.
MainQueue* mainQueue();
void setMainQueue(MainQueue* queue);

// Null until one is installed; without one the program counts as not trusted.
Accessibility* accessibility();
void setAccessibility(Accessibility* accessibility);

// Null until one is installed.
SystemWorkspace* workspace();
void setWorkspace(SystemWorkspace* workspace);

// Null until one is installed.
LoginItems* loginItems();
void setLoginItems(LoginItems* loginItems);

// The clock's reading in whole seconds since 1970, the fraction dropped.
int64_t nowSeconds();

}  // namespace services
}  // namespace pv
