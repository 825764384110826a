#pragma once

#include <memory>
#include <string>

#include "platform/Keychain.h"

namespace pv {

// Keychain items in the Secret Service (gnome-keyring, KWallet) through
// libsecret: one schema whose attributes are the service and the account.
//
// A Secret Service round trip takes about a millisecond, too long for a read
// on every typed key, so what was read or written is kept, and everything
// kept is forgotten when the Secret Service signals that an item or a
// collection was created, changed or removed, or when it goes away: a change
// made by another program is seen at the next read. Without a session bus
// to watch nothing is kept.
class SecretKeychain final : public Keychain {
 public:
  static constexpr const char* kDefaultService = "com.sample.tesk.NewPravikMac";

  explicit SecretKeychain(std::string service = kDefaultService, int timeoutMilliseconds = 2000);
  ~SecretKeychain() override;
  SecretKeychain(const SecretKeychain&) = delete;
  SecretKeychain& operator=(const SecretKeychain&) = delete;

  Expected<std::optional<std::string>> read(const std::string& key) override;
  Status write(const std::string& value, const std::string& key) override;
  Status remove(const std::string& key) override;

 private:
  struct Cache;

  Expected<std::optional<std::string>> lookup(const std::string& key);
  // Keeps what a write or removal left, or forgets the key when it failed.
  void remember(const std::string& key, const std::optional<std::optional<std::string>>& value);

  std::string service_;
  int timeoutMilliseconds_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace pv
