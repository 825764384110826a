#include "platform/linux/SecretKeychain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "model/text/Uuid.h"

namespace pv {
namespace {

// Runs against the gnome-keyring of the test session; each test uses a
// service of its own so that tests can run side by side.
class SecretKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "no D-Bus session (run under scripts/with-test-session)";
    }
  }
  SecretKeychain keychain{"pravik.test." + newUuid()};
};

std::optional<std::string> readOk(Keychain& keychain, const std::string& key) {
  auto result = keychain.read(key);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
  return result.ok() ? result.value() : std::nullopt;
}

TEST_F(SecretKeychainTest, WriteReplacesReadGivesBackAndRemoveDeletes) {
  EXPECT_EQ(readOk(keychain, "uid"), std::nullopt) << "never written: none, not a failure";

  ASSERT_TRUE(keychain.write("first", "uid").ok());
  ASSERT_TRUE(keychain.write("\uD55C\uAE00 \xC3\xA9", "uid").ok());
  EXPECT_EQ(readOk(keychain, "uid"), "\uD55C\uAE00 \xC3\xA9");

  ASSERT_TRUE(keychain.write("", "email").ok());
  EXPECT_EQ(readOk(keychain, "email"), "") << "an empty item is present";

  EXPECT_TRUE(keychain.remove("uid").ok());
  EXPECT_EQ(readOk(keychain, "uid"), std::nullopt);
  EXPECT_TRUE(keychain.remove("uid").ok()) << "removing a missing item is no failure";
  EXPECT_EQ(readOk(keychain, "email"), "");
  keychain.remove("email");
}

TEST_F(SecretKeychainTest, ServicesAndKeysDoNotSeeEachOther) {
  SecretKeychain other{"pravik.test." + newUuid()};
  ASSERT_TRUE(keychain.write("mine", "accessToken").ok());
  EXPECT_EQ(readOk(other, "accessToken"), std::nullopt);
  EXPECT_EQ(readOk(keychain, "refreshToken"), std::nullopt);
  keychain.remove("accessToken");
}

TEST(SecretKeychainDeathTest, WithoutASecretServiceCallsFailQuickly) {
  // A fresh process, so that no connection to the session bus is cached yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        SecretKeychain keychain{"pravik.test.nobus"};
        auto start = std::chrono::steady_clock::now();
        bool allFailed = !keychain.read("uid").ok() && !keychain.write("x", "uid").ok() &&
                         !keychain.remove("uid").ok();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::exit(allFailed && seconds < 2.0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pv
