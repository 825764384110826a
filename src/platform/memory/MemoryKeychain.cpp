#include "platform/memory/MemoryKeychain.h"

namespace pv {

Expected<std::optional<std::string>> MemoryKeychain::read(const std::string& key) {
  ++readCount;
  if (failReads) return Error{"keychain read failed"};
  auto it = items.find(key);
  if (it == items.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

Status MemoryKeychain::write(const std::string& value, const std::string& key) {
  if (failWrites) return Status::failure("keychain write failed");
  items[key] = value;
  return Status::success();
}

Status MemoryKeychain::remove(const std::string& key) {
  if (failRemovals) return Status::failure("keychain removal failed");
  items.erase(key);
  return Status::success();
}

}  // namespace pv
