#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/Keychain.h"

namespace pv {

// Items in a map; each operation can be made to fail.
class MemoryKeychain final : public Keychain {
 public:
  Expected<std::optional<std::string>> read(const std::string& key) override;
  Status write(const std::string& value, const std::string& key) override;
  Status remove(const std::string& key) override;

  bool failReads = false;
  bool failWrites = false;
  bool failRemovals = false;
  int readCount = 0;

  std::map<std::string, std::string> items;
};

}  // namespace pv
