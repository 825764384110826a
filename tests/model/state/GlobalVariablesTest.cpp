/*
 * Tests the process-wide published values in GlobalVariables: sign-in state, accessibility trust,
 * window life cycle, the data-change signal and the note to copy. These values are built on first
 * use and never reset, so every case runs its body through inFreshProcess, a forked EXPECT_EXIT
 * child that inherits the fixture's fakes. RecordingKeychain logs the order of removals and can
 * refuse one key. ManualMainQueue holds queued deliveries until runPending() is called. SetUp
 * installs both fakes; TearDown uninstalls every service because the fakes die with the fixture.
 */
#include "model/state/GlobalVariables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "model/notes/NoteV3.h"
#include "model/signin/AuthManager.h"
#include "platform/Services.h"
#include "platform/memory/ManualMainQueue.h"
#include "platform/memory/MemoryKeychain.h"

namespace pv {
namespace {

// Records the order of removals; a removal of `failingKey` fails.
class RecordingKeychain final : public Keychain {
 public:
  Expected<std::optional<std::string>> read(const std::string& key) override {
    return inner.read(key);
  }
  Status write(const std::string& value, const std::string& key) override {
    return inner.write(value, key);
  }
  // The key is recorded before the refusal check, so a refused removal still shows up in the
  // removal order.
  Status remove(const std::string& key) override {
    removals.push_back(key);
    if (key == failingKey) return Status::failure("refused");
    return inner.remove(key);
  }

  MemoryKeychain inner;
  std::string failingKey;
  std::vector<std::string> removals;
};

// Returns whatever trusted holds at each call, which lets a test flip it after the first read.
class FixedAccessibility final : public Accessibility {
 public:
  bool isProcessTrusted() override { return trusted; }
  bool trusted = false;
};

// The values are created once per process and never reset, so each case
// runs in a child process of its own, where the first use happens.
class GlobalVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services::setKeychain(&keychain);
    services::setMainQueue(&queue);
  }
  void TearDown() override {
    services::setKeychain(nullptr);
    services::setMainQueue(nullptr);
    // Some cases install an accessibility object that lives on their own stack, so it must not
    // stay installed past the test.
    services::setAccessibility(nullptr);
  }

  // The child exits with 0 only if none of its expectations failed, and the parent's EXPECT_EXIT
  // then turns any failure in the child into a failure of this case. The empty pattern accepts any
  // output.
  template <typename Body>
  void inFreshProcess(Body body) {
    EXPECT_EXIT(
        {
          body();
          std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
  }

  RecordingKeychain keychain;
  ManualMainQueue queue;
};

TEST_F(GlobalVariablesTest, SignInStateComesFromTheKeychainAtFirstUseOnly) {
  struct Case {
    std::optional<std::string> uid;
    bool failRead;
    bool expected;
  };
  // An absent uid gives false. An empty uid counts as signed in. A stored uid gives true unless
  // the read fails, in which case the state is false.
  const Case cases[] = {
      {std::nullopt, false, false},
      {"", false, true},
      {"user-1", false, true},
      {"user-1", true, false},
  };
  for (const auto& c : cases) {
    inFreshProcess([&] {
      // Writes a uid only when the case has one, so the first case leaves the key missing.
      if (c.uid) keychain.inner.items[AuthManager::kUID] = *c.uid;
      keychain.inner.failReads = c.failRead;
      EXPECT_EQ(GlobalVariables::isLoggedIn().value(), c.expected);
      // Later keychain changes are not looked at again.
      keychain.inner.failReads = false;
      keychain.inner.items[AuthManager::kUID] = "someone";
      // A state that started false stays false even though a uid now exists.
      if (!c.expected) {
        EXPECT_FALSE(GlobalVariables::isLoggedIn().value());
      }
      keychain.inner.items.clear();
      // A state that started true stays true even after every item is removed.
      if (c.expected) {
        EXPECT_TRUE(GlobalVariables::isLoggedIn().value());
      }
    });
  }
}

TEST_F(GlobalVariablesTest, LogoutRemovesTheSignInItemsButEmailAndPublishesFalse) {
  inFreshProcess([&] {
    for (const char* key :
         {"uid", "email", "accessToken", "refreshToken", "workspaceID", "abbrUpdatedAt"}) {
      keychain.inner.items[key] = std::string("value of ") + key;
    }
    std::vector<bool> seen;
    auto subscription =
        GlobalVariables::isLoggedIn().subscribeChanges([&](const bool& v) { seen.push_back(v); });
    // The uid removal is refused, so the uid stays stored while the other removals still run.
    keychain.failingKey = "uid";

    AuthManager::shared().logout();

    // A failed removal does not stop the others.
    EXPECT_EQ(keychain.removals, (std::vector<std::string>{"uid", "accessToken", "refreshToken",
                                                           "workspaceID", "abbrUpdatedAt"}));
    // Only the email, which is never removed, and the refused uid remain.
    EXPECT_EQ(keychain.inner.items, (std::map<std::string, std::string>{{"email", "value of email"},
                                                                        {"uid", "value of uid"}}));
    // subscribeChanges delivered the current true at once, and logout then added false.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(GlobalVariables::isLoggedIn().value());

    // Signing out again with nothing stored publishes false again, which a
    // changes-only subscriber drops.
    std::vector<bool> every;
    // subscribe delivers the current value at once, which accounts for the first false here.
    auto all = GlobalVariables::isLoggedIn().subscribe([&](const bool& v) { every.push_back(v); });
    keychain.inner.items.clear();
    AuthManager::shared().logout();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // The second logout published false again. subscribe passes the repeat on, while
    // subscribeChanges, whose record stays unchanged, drops it.
    EXPECT_EQ(every, (std::vector<bool>{false, false}));
  });
}

// The sign-in store only announces the sign-out; the state must still hold
// false by the time logout() returns, and deliver it like any publication.
TEST_F(GlobalVariablesTest, SignedOutValueIsSetWhenLogoutReturns) {
  inFreshProcess([&] {
    // Never read before, and the uid stays behind: the state is still false.
    keychain.inner.items[AuthManager::kUID] = "user-1";
    keychain.failingKey = AuthManager::kUID;
    AuthManager::shared().logout();
    // Logout sets the value to false directly. Reading the keychain here would have found "user-1"
    // and given true.
    EXPECT_FALSE(GlobalVariables::isLoggedIn().value());
  });
  inFreshProcess([&] {
    keychain.inner.items[AuthManager::kUID] = "user-1";
    std::vector<bool> seen;
    auto signedIn =
        GlobalVariables::isLoggedIn().subscribe([&](const bool& v) { seen.push_back(v); });
    ASSERT_EQ(seen, (std::vector<bool>{true}));
    // Signing out from inside another delivery: the value is set at once,
    // its delivery waits behind the running one.
    bool valueOnReturn = true;
    // windowLifeCycle starts at didResignKey, so the subscriber's first delivery returns early and
    // only the published didBecomeKey triggers the logout.
    auto trigger = GlobalVariables::windowLifeCycle().subscribeChanges(
        [&](const GlobalVariables::WindowLifeCycle& state) {
          if (state != GlobalVariables::WindowLifeCycle::didBecomeKey) return;
          AuthManager::shared().logout();
          valueOnReturn = GlobalVariables::isLoggedIn().value();
        });
    GlobalVariables::windowLifeCycle().publish(GlobalVariables::WindowLifeCycle::didBecomeKey);
    EXPECT_FALSE(valueOnReturn);
    // The false is queued behind the delivery that was running, so the sign-in subscriber has seen
    // nothing new yet.
    EXPECT_EQ(seen, (std::vector<bool>{true}));
    queue.runPending();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  });
}

TEST_F(GlobalVariablesTest, AccessibilityTrustIsTheStateAtFirstUse) {
  for (bool trusted : {false, true}) {
    inFreshProcess([&] {
      FixedAccessibility accessibility;
      accessibility.trusted = trusted;
      services::setAccessibility(&accessibility);
      EXPECT_EQ(GlobalVariables::accessibilityTrusted().value(), trusted);
      accessibility.trusted = !trusted;
      // Trust is read once, so flipping the fake afterwards changes nothing.
      EXPECT_EQ(GlobalVariables::accessibilityTrusted().value(), trusted);
    });
  }
  // No accessibility object is installed here, and the state then reads as untrusted.
  inFreshProcess([&] { EXPECT_FALSE(GlobalVariables::accessibilityTrusted().value()); });
}

TEST_F(GlobalVariablesTest, WindowLifeCycleStartsResignedAndDataSignalHasNoMemory) {
  inFreshProcess([&] {
    EXPECT_EQ(GlobalVariables::windowLifeCycle().value(),
              GlobalVariables::WindowLifeCycle::didResignKey);
    // Raised before anyone subscribes; the subscriber below is not given this earlier raise.
    dataDidChange().raise();
    int raises = 0;
    auto subscription = dataDidChange().subscribe([&] { ++raises; });
    EXPECT_EQ(raises, 0);
    dataDidChange().raise();
    EXPECT_EQ(raises, 1);
  });
}

TEST_F(GlobalVariablesTest, NoteToCopyStartsEmptyAndPassesEveryNote) {
  inFreshProcess([&] {
    std::vector<std::optional<std::string>> seen;
    auto subscription =
        GlobalVariables::noteToCopy().subscribe([&](const std::optional<NoteV3>& note) {
          seen.push_back(note ? std::optional(note->id) : std::nullopt);
        });
    NoteV3 note;
    GlobalVariables::noteToCopy().publish(note);
    GlobalVariables::noteToCopy().publish(note);
    // Subscribing delivers the initial empty value. Publishing the same note twice delivers it
    // twice, with no de-duplication.
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, note.id, note.id}));
  });
}

}  // namespace
}  // namespace pv
