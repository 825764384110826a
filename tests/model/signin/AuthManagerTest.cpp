/*
 * Tests the process-wide AuthManager. It is one shared instance whose keychain is whatever
 * services::setKeychain last installed. value() turns both a missing item and a failed read into
 * nullopt, while an empty stored string still counts as present. logout() removes the sign-in
 * items, leaves the email, and then runs the sign-out listeners in the order they were added. Each
 * test uninstalls its stack-owned MemoryKeychain before returning, because the shared instance
 * outlives it.
 */
#include "model/signin/AuthManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/memory/MemoryKeychain.h"

namespace pv {
namespace {

TEST(AuthManager, OneSharedStoreOverTheInstalledKeychain) {
  EXPECT_EQ(&AuthManager::shared(), &AuthManager::shared());

  // With no keychain installed, reads report failure instead of crashing, and value() maps that
  // failure to absent.
  services::setKeychain(nullptr);
  EXPECT_FALSE(AuthManager::shared().keychain().read(AuthManager::kUID).ok())
      << "without a keychain every operation fails";
  EXPECT_EQ(AuthManager::shared().value(AuthManager::kUID), std::nullopt);

  MemoryKeychain keychain;
  services::setKeychain(&keychain);
  // write takes the value first and the key second, so this stores an empty uid.
  AuthManager::shared().keychain().write("", AuthManager::kUID);
  EXPECT_EQ(AuthManager::shared().value(AuthManager::kUID), "") << "an empty uid is present";
  keychain.failReads = true;
  EXPECT_EQ(AuthManager::shared().value(AuthManager::kUID), std::nullopt)
      << "a failed read counts as missing";
  services::setKeychain(nullptr);
}

TEST(AuthManager, SignOutListenersRunAfterTheRemovalsInTheOrderAdded) {
  MemoryKeychain keychain;
  services::setKeychain(&keychain);
  // Seeds the uid, email and access token so the listeners can check that logout really removed
  // the first and third before they ran.
  keychain.items = {{"uid", "U1"}, {"email", "a@b.c"}, {"accessToken", "t"}};
  // Listeners stay for the life of the process: they only record here.
  auto calls = std::make_shared<std::vector<std::string>>();
  for (const char* name : {"first", "second"}) {
    AuthManager::shared().addSignOutListener([calls, name] {
      // Each listener reads the keychain itself, so it records "too early" if it runs before the
      // uid or token is gone.
      bool cleared = !AuthManager::shared().value(AuthManager::kUID) &&
                     !AuthManager::shared().value(AuthManager::kAccessToken);
      calls->push_back(std::string(name) + (cleared ? " after removals" : " too early"));
    });
  }
  AuthManager::shared().logout();
  EXPECT_EQ(*calls, (std::vector<std::string>{"first after removals", "second after removals"}));
  // The email item is meant to survive logout.
  EXPECT_EQ(AuthManager::shared().value(AuthManager::kEmail), "a@b.c");
  services::setKeychain(nullptr);
}

}  // namespace
}  // namespace pv
