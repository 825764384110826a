#include "model/AuthManager.h"

#include "platform/Services.h"

namespace pv {
namespace {

// Stands in while no keychain is installed, so that callers see failures.
class MissingKeychain final : public Keychain {
 public:
  Expected<std::optional<std::string>> read(const std::string&) override {
    return Error{"no keychain"};
  }
  Status write(const std::string&, const std::string&) override {
    return Status::failure("no keychain");
  }
  Status remove(const std::string&) override { return Status::failure("no keychain"); }
};

}  // namespace

AuthManager& AuthManager::shared() {
  static AuthManager instance;
  return instance;
}

Keychain& AuthManager::keychain() {
  static MissingKeychain missing;
  Keychain* installed = services::keychain();
  return installed ? *installed : missing;
}

std::optional<std::string> AuthManager::value(const std::string& key) {
  auto result = keychain().read(key);
  if (!result) return std::nullopt;
  return result.value();
}

}  // namespace pv
