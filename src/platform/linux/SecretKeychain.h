#pragma once

#include <string>

#include "platform/Keychain.h"

namespace pv {

// Keychain items in the Secret Service (gnome-keyring, KWallet) through
// libsecret: one schema whose attributes are the service and the account.
class SecretKeychain final : public Keychain {
 public:
  static constexpr const char* kDefaultService = "com.sample.tesk.NewPravikMac";

  explicit SecretKeychain(std::string service = kDefaultService, int timeoutMilliseconds = 2000);

  Expected<std::optional<std::string>> read(const std::string& key) override;
  Status write(const std::string& value, const std::string& key) override;
  Status remove(const std::string& key) override;

 private:
  std::string service_;
  int timeoutMilliseconds_;
};

}  // namespace pv
