#include "model/signin/AuthManager.h"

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

void AuthManager::logout() {
  // Each removal stands alone: a failure does not stop the next one.
  for (const char* key : {kUID, kAccessToken, kRefreshToken, kWorkspaceID, kAbbrUpdatedAt}) {
    keychain().remove(key);
  }
  for (const auto& listener : signOutListeners_) listener();
}

void AuthManager::addSignOutListener(std::function<void()> listener) {
  signOutListeners_.push_back(std::move(listener));
}

}  // namespace pv
