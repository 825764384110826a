#pragma once

#include <set>
#include <string>

#include "platform/LoginItems.h"

namespace pv {

// Registered identifiers in a set; registration and removal can be made to fail.
class MemoryLoginItems final : public LoginItems {
 public:
  bool isEnabled(const std::string& identifier) override { return registered.count(identifier); }
  Status registerItem(const std::string& identifier) override {
    if (failChanges) return Status::failure("the login items cannot be changed");
    registered.insert(identifier);
    return Status::success();
  }
  Status unregisterItem(const std::string& identifier) override {
    if (failChanges) return Status::failure("the login items cannot be changed");
    registered.erase(identifier);
    return Status::success();
  }

  std::set<std::string> registered;
  bool failChanges = false;
};

}  // namespace pv
