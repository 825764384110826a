#pragma once

#include <optional>
#include <string>

#include "platform/Expected.h"

namespace pv {

// Generic-password items of one service; an item's account is its key and
// its data the UTF-8 value.
class Keychain {
 public:
  virtual ~Keychain() = default;

  // The item's text, or none when no item exists.
  virtual Expected<std::optional<std::string>> read(const std::string& key) = 0;
  // Stores the text under the key, replacing an existing item.
  virtual Status write(const std::string& value, const std::string& key) = 0;
  // Deletes the item; a missing item is no failure.
  virtual Status remove(const std::string& key) = 0;
};

}  // namespace pv
