#pragma once

#include <any>
#include <unordered_map>

namespace pv {

// Extra values kept on an object under keys that others define (the address
// of a variable of theirs), so that code outside the class can attach state
// to it; they live as long as the object.
class AssociatedObjectStore {
 public:
  // The value under the key; null when there is none.
  std::any* associatedObject(const void* key) {
    auto found = associatedObjects_.find(key);
    return found == associatedObjects_.end() ? nullptr : &found->second;
  }
  void setAssociatedObject(const void* key, std::any value) {
    associatedObjects_[key] = std::move(value);
  }

 protected:
  ~AssociatedObjectStore() = default;

 private:
  std::unordered_map<const void*, std::any> associatedObjects_;
};

}  // namespace pv
