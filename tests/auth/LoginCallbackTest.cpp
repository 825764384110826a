/*
 * Tests how a login callback URL is parsed and then handled. parseLoginCallback must accept only
 * the exact lower-case scheme and host with every required query item, and must decode percent
 * escapes. handleOpenURL must take a callback only while a sign-in is pending. The handling tests
 * swap in a recording keychain to check the order of the five writes, watch the logged-in flag
 * through a subscription, and record each presentation request. Stdout is captured across each
 * handling test and must stay empty.
 */
#include "auth/LoginCallback.h"

#include <gtest/gtest.h>

#include "auth/PendingSignIn.h"
#include "model/signin/AuthManager.h"
#include "model/state/GlobalVariables.h"
#include "platform/Services.h"
#include "support/StoreTest.h"

namespace pv::test {
namespace {

// The URL most cases build on. Its first 9 characters are the scheme, the first 16 end at the
// host, the first 17 end after the '?', and the first 21 end after 'uid='.
const std::string kValid =
    "macpravik://auth?uid=u1&email=a%40b.c&access_token=tok-SECRET-1&refresh_token=ref-SECRET-2"
    "&workspace_id=w1";

TEST(LoginCallbackParsing, ItemsAsTheURLCarriesThem) {
  // Each case splices kValid's tail after another head. For example, 'no host' becomes
  // 'macpravik:auth' followed by '?uid=u1&...'.
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::string> uid;  // none: the URL is refused
  } cases[] = {
      {"valid", kValid, "u1"},
      {"scheme in capitals", "MACPRAVIK" + kValid.substr(9), std::nullopt},
      {"other scheme", "https" + kValid.substr(9), std::nullopt},
      {"other host", "macpravik://login" + kValid.substr(16), std::nullopt},
      {"host in capitals", "macpravik://AUTH" + kValid.substr(16), std::nullopt},
      {"no host", "macpravik:auth" + kValid.substr(16), std::nullopt},
      {"user and port around the host", "macpravik://x@auth:9" + kValid.substr(16), "u1"},
      {"path after the host", "macpravik://auth/ignored" + kValid.substr(16), "u1"},
      {"later uid wins", kValid + "&uid=u2", "u2"},
      {"bare uid removes it", kValid + "&uid=u2&uid", std::nullopt},
      {"bare uid before a value", "macpravik://auth?uid&" + kValid.substr(17), "u1"},
      {"empty uid counts", "macpravik://auth?uid=&" + kValid.substr(21), ""},
      {"percent-encoded", kValid + "&uid=%ED%95%9C%20a%26b%3Dc+d", "\xED\x95\x9C a&b=c+d"},
      {"value holding '='", kValid + "&uid=a=b", "a=b"},
      {"other items ignored", kValid + "&next=%2F&x", "u1"},
      {"query in the fragment", "macpravik://auth#?" + kValid.substr(17), std::nullopt},
      {"no query", "macpravik://auth", std::nullopt},
      {"bad escape", kValid + "&x=%zz", std::nullopt},
      {"space", kValid + "&x=a b", std::nullopt},
      {"empty", "", std::nullopt},
  };
  // Worked example for 'empty uid counts': the head ends with 'uid=&' and kValid.substr(21) begins
  // 'u1&email=', so the query holds an empty uid followed by a bare item 'u1'. The parse therefore
  // yields uid "".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto callback = parseLoginCallback(c.url);
    // Asserting first means the dereference of c.uid below is reached only by cases that expect a
    // value.
    ASSERT_EQ(callback.has_value(), c.uid.has_value());
    if (callback) {
      EXPECT_EQ(callback->uid, *c.uid);
    }
  }
}

TEST(LoginCallbackParsing, EveryItemIsRequired) {
  for (std::string item : {"uid", "email", "access_token", "refresh_token", "workspace_id"}) {
    SCOPED_TRACE(item);
    std::string url = kValid;
    // Only the first 'uid=' is found, which in kValid is the query's first item. Inserting an 'x'
    // turns, say, 'uid=u1' into 'xuid=u1' and leaves the other items intact.
    auto at = url.find(item + "=");
    url.replace(at, item.size(), "x" + item);
    EXPECT_FALSE(parseLoginCallback(url));
  }
  auto callback = parseLoginCallback(kValid);
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->email, "a@b.c");
  EXPECT_EQ(callback->accessToken, "tok-SECRET-1");
  EXPECT_EQ(callback->refreshToken, "ref-SECRET-2");
  EXPECT_EQ(callback->workspaceID, "w1");
}

TEST(LoginCallbackParsing, HundredKilobytesOfQuery) {
  std::string padding(100'000, 'x');
  // The later uid of 100,000 characters replaces u1, so long values are kept whole.
  auto callback = parseLoginCallback(kValid + "&pad=" + padding + "&uid=" + padding);
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->uid.size(), padding.size());
  // A query made only of separators carries no items, so the required ones are missing and the URL
  // is refused however long it is.
  EXPECT_FALSE(parseLoginCallback("macpravik://auth?" + std::string(100'000, '&')));
}

// Remembers the order of writes.
class RecordingKeychain final : public Keychain {
 public:
  Expected<std::optional<std::string>> read(const std::string& key) override {
    // A missing key reads as an empty optional, not as an error.
    auto it = items.find(key);
    return it == items.end() ? std::optional<std::string>{}
                             : std::optional<std::string>{it->second};
  }
  Status write(const std::string& value, const std::string& key) override {
    // The key is recorded before failWrites is checked, so failed attempts are counted too; a
    // failed write leaves items unchanged.
    writes.push_back(key);
    if (failWrites) return Status::failure("locked");
    items[key] = value;
    return Status::success();
  }
  Status remove(const std::string& key) override {
    items.erase(key);
    return Status::success();
  }
  std::map<std::string, std::string> items;
  std::vector<std::string> writes;
  bool failWrites = false;
};

class HandleOpenURLTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    services::setKeychain(&recording);
    GlobalVariables::isLoggedIn().publish(false);
    // The pending sign-in is a shared singleton, so ending it here keeps one test's begin() from
    // carrying into the next.
    PendingSignIn::shared().end();
    states.clear();
    watching =
        GlobalVariables::isLoggedIn().subscribe([this](const bool& v) { states.push_back(v); });
    // Cleared again after subscribing, so only values published during the test body are counted.
    states.clear();
    ::testing::internal::CaptureStdout();
  }
  void TearDown() override {
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");  // no token, no URL, nothing at all
    StoreTest::TearDown();
  }

  void open(const std::string& url) {
    // Each presentation request appends its force flag.
    handleOpenURL(url, [this](bool force) { presented.push_back(force); });
  }

  RecordingKeychain recording;
  Subscription watching;
  std::vector<bool> states;
  std::vector<bool> presented;
};

TEST_F(HandleOpenURLTest, PendingSignInStoresTheItemsInOrderThenSignsIn) {
  PendingSignIn::shared().begin();
  open(kValid);
  EXPECT_EQ(recording.writes, (std::vector<std::string>{"uid", "email", "accessToken",
                                                        "refreshToken", "workspaceID"}));
  EXPECT_EQ(recording.items["email"], "a@b.c");
  EXPECT_EQ(recording.items["accessToken"], "tok-SECRET-1");
  EXPECT_EQ(states, std::vector<bool>{true});
  EXPECT_EQ(presented, std::vector<bool>{true});

  // The sign-in is used up: a second callback, even a valid one, is not taken.
  open(kValid + "&uid=u2");
  // The second callback's u2 was not stored and no second presentation happened, because the first
  // callback ended the sign-in.
  EXPECT_EQ(recording.items["uid"], "u1");
  EXPECT_EQ(presented.size(), 1u);
}

TEST_F(HandleOpenURLTest, CallbackWithoutAPendingSignInChangesNothing) {
  struct Case {
    const char* name;
    std::function<void()> before;
  } cases[] = {
      {"never started", [] {}},
      {"expired",
       [this] {
         PendingSignIn::shared().begin();
         // One second past fifteen minutes. A later test shows exactly 15*60 is still accepted, so
         // the limit is inclusive.
         clock.advance(15 * 60 + 1);
       }},
      {"ended",
       [] {
         PendingSignIn::shared().begin();
         PendingSignIn::shared().end();
       }},
  };
  // The cases share one fixture. Each check finds no write, state or presentation only because the
  // earlier cases produced none either.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    open(kValid);
    EXPECT_TRUE(recording.writes.empty());
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(presented.empty());
  }
}

TEST_F(HandleOpenURLTest, PendingSignInTakesACallbackUpToFifteenMinutes) {
  PendingSignIn::shared().begin();
  clock.advance(15 * 60);
  open(kValid);
  EXPECT_EQ(recording.items["uid"], "u1");
}

TEST_F(HandleOpenURLTest, RefusedURLKeepsTheSignInPending) {
  PendingSignIn::shared().begin();
  // The first URL lacks four required items and the second has a capitalised scheme. Both are
  // refused without ending the pending sign-in, so the valid URL after them is still taken.
  open("macpravik://auth?uid=u1");
  open("MACPRAVIK://auth?" + kValid.substr(17));
  EXPECT_TRUE(recording.writes.empty());
  open(kValid);
  EXPECT_EQ(recording.items["uid"], "u1");
}

TEST_F(HandleOpenURLTest, FailedWritesStillSignIn) {
  recording.failWrites = true;
  PendingSignIn::shared().begin();
  open(kValid);
  // All five writes were attempted although each failed, and sign-in still went ahead.
  EXPECT_EQ(recording.writes.size(), 5u);
  EXPECT_EQ(states, std::vector<bool>{true});
  EXPECT_EQ(presented, std::vector<bool>{true});
}

}  // namespace
}  // namespace pv::test
