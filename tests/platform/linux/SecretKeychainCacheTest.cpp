#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/text/Uuid.h"
#include "platform/linux/SecretKeychain.h"

namespace pv {
namespace {

// What the keychain keeps between reads must not outlive a change made
// behind its back, by another keychain object or another program.
class SecretKeychainCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "no D-Bus session (run under scripts/with-test-session)";
    }
  }
  void TearDown() override { keychain.remove("uid"); }

  std::optional<std::string> read(Keychain& from) {
    auto result = from.read("uid");
    EXPECT_TRUE(result.ok());
    return result.ok() ? result.value() : std::nullopt;
  }

  void secretTool(const std::string& arguments, const std::string& input = "") {
    std::string command = "printf '" + input + "' | secret-tool " + arguments + " service " +
                          service + " account uid";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // In use the next key comes milliseconds after a change; a round trip to
  // the Secret Service stands in for that time: the service sends its change
  // signal before it answers, and the bus keeps its messages to us in order.
  void settle() { SecretKeychain{service}.read("uid"); }

  std::string service = "pravik.test." + newUuid();
  SecretKeychain keychain{service};
};

TEST_F(SecretKeychainCacheTest, ChangesByOtherKeychainsAreSeenAtTheNextRead) {
  SecretKeychain other{service};
  EXPECT_EQ(read(keychain), std::nullopt);
  ASSERT_TRUE(other.write("first", "uid").ok());
  settle();
  EXPECT_EQ(read(keychain), "first");
  ASSERT_TRUE(other.write("second", "uid").ok());
  settle();
  EXPECT_EQ(read(keychain), "second");
  ASSERT_TRUE(other.remove("uid").ok());
  settle();
  EXPECT_EQ(read(keychain), std::nullopt);
}

TEST_F(SecretKeychainCacheTest, ChangesByAnotherProgramAreSeenAtTheNextRead) {
  ASSERT_TRUE(keychain.write("mine", "uid").ok());
  EXPECT_EQ(read(keychain), "mine");
  EXPECT_EQ(read(keychain), "mine");
  secretTool("clear");
  settle();
  EXPECT_EQ(read(keychain), std::nullopt);
  secretTool("store --label=test", "theirs");
  settle();
  EXPECT_EQ(read(keychain), "theirs");
}

TEST_F(SecretKeychainCacheTest, OwnWritesAndRemovalsAreReadBack) {
  ASSERT_TRUE(keychain.write("a", "uid").ok());
  EXPECT_EQ(read(keychain), "a");
  ASSERT_TRUE(keychain.write("b", "uid").ok());
  EXPECT_EQ(read(keychain), "b");
  ASSERT_TRUE(keychain.remove("uid").ok());
  EXPECT_EQ(read(keychain), std::nullopt);
}

}  // namespace
}  // namespace pv
