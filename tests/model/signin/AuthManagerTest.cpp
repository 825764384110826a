#include "model/signin/AuthManager.h"

#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/memory/MemoryKeychain.h"

namespace pv {
namespace {

TEST(AuthManager, OneSharedStoreOverTheInstalledKeychain) {
  EXPECT_EQ(&AuthManager::shared(), &AuthManager::shared());

  services::setKeychain(nullptr);
  EXPECT_FALSE(AuthManager::shared().keychain().read(AuthManager::kUID).ok())
      << "without a keychain every operation fails";
  EXPECT_EQ(AuthManager::shared().value(AuthManager::kUID), std::nullopt);

  MemoryKeychain keychain;
  services::setKeychain(&keychain);
  AuthManager::shared().keychain().write("", AuthManager::kUID);
  EXPECT_EQ(AuthManager::shared().value(AuthManager::kUID), "") << "an empty uid is present";
  keychain.failReads = true;
  EXPECT_EQ(AuthManager::shared().value(AuthManager::kUID), std::nullopt)
      << "a failed read counts as missing";
  services::setKeychain(nullptr);
}

}  // namespace
}  // namespace pv
