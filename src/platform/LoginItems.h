#pragma once

#include <string>

#include "platform/Expected.h"

namespace pv {

// Programs the session starts when the user logs in, each known by an
// identifier of its own.
class LoginItems {
 public:
  virtual ~LoginItems() = default;

  // Whether the item is registered and would be started at the next login.
  virtual bool isEnabled(const std::string& identifier) = 0;
  virtual Status registerItem(const std::string& identifier) = 0;
  // Removing an item that is not registered is no failure.
  virtual Status unregisterItem(const std::string& identifier) = 0;
};

}  // namespace pv
