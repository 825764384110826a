/*
 * Tests AbbrV3, the stored abbreviation, on the store, fake clock and fake keychain set up by
 * StoreTest. It covers the defaults of a new object, which keys and types upsertFromJSON accepts,
 * and its rule for a server copy against the local one. It also covers the setters that save at
 * once and the lookups by user, text prefix, sync flag, workspace and exact text. The prefix
 * lookup is checked against a plain scan of random texts, so the indexed range and the case and
 * Hangul folding must agree.
 */
#include "model/notes/AbbrV3.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

#include "model/text/CaseFold.h"
#include "model/text/Hangul.h"
#include "support/StoreTest.h"

namespace pv {
namespace {

using ::testing::UnorderedElementsAreArray;

class AbbrV3Test : public test::StoreTest {
 protected:
  // Builds a complete server object for id, with note ID "N-" plus id, workspace W1 and user U1.
  // Tests erase or change single keys of it.
  Json server(const std::string& id, const std::string& text, int64_t updatedAt) {
    return Json{{"id", id},     {"note_id", "N-" + id},    {"workspace_id", "W1"},
                {"text", text}, {"updated_at", updatedAt}, {"user_id", "U1"}};
  }

  // Reduces results to their texts so matchers can compare them without random IDs.
  std::vector<std::string> textsOf(const std::vector<AbbrV3>& abbrs) {
    std::vector<std::string> texts;
    for (const auto& a : abbrs) texts.push_back(a.text);
    return texts;
  }
};

TEST_F(AbbrV3Test, NewAbbreviationHasItsDefaults) {
  AbbrV3 abbr;
  // A new ID is an upper-case version 4 UUID.
  EXPECT_THAT(abbr.id, ::testing::MatchesRegex(
                           "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"));
  EXPECT_NE(abbr.noteID, abbr.id);
  EXPECT_EQ(abbr.userID, std::nullopt);
  EXPECT_EQ(abbr.text, "");
  // updatedAt starts at the clock's now, cut to whole seconds.
  EXPECT_EQ(abbr.updatedAt, static_cast<int64_t>(clock.now()));
  EXPECT_FALSE(abbr.didSyncWithBackend);
}

TEST_F(AbbrV3Test, UpsertStoresANewAbbreviationWithTheLocalClock) {
  // The fractional clock shows that only the whole seconds, 2000000000, are kept.
  clock.set(2'000'000'000.7);
  auto abbr = AbbrV3::upsertFromJSON(server("A1", "\uD55C\uAE00", 1000));
  ASSERT_TRUE(abbr);
  auto stored = AbbrV3::fetchObject("A1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->noteID, "N-A1");
  EXPECT_EQ(stored->workspaceID, "W1");
  EXPECT_EQ(stored->userID, "U1");
  EXPECT_EQ(stored->text, "\uD55C\uAE00");
  // decomposedText is derived from text during the upsert.
  EXPECT_EQ(stored->decomposedText, decomposeHangul("\uD55C\uAE00"));
  EXPECT_EQ(stored->updatedAt, 2'000'000'000) << "local time of the apply, not the server's";
  EXPECT_FALSE(stored->didSyncWithBackend);
}

TEST_F(AbbrV3Test, UpsertAppliesATieAndKeepsAnOlderServerCopyOut) {
  clock.set(5000);
  AbbrV3::upsertFromJSON(server("A1", "first", 1));
  auto local = AbbrV3::fetchObject("A1");
  local->setDidSyncWithBackend(true);  // sets updatedAt to now
  clock.set(6000);

  // One second older: only the synced flag drops.
  auto older = server("A1", "older", 4999);
  // A changed note_id shows that no field of the older copy lands, not only the text.
  older["note_id"] = "N-other";
  // Server time 4999 is below the local 5000, so the local copy stays and is only marked unsynced.
  AbbrV3::upsertFromJSON(older);
  auto kept = AbbrV3::fetchObject("A1");
  EXPECT_EQ(kept->text, "first");
  EXPECT_EQ(kept->noteID, "N-A1");
  EXPECT_EQ(kept->updatedAt, 5000);
  EXPECT_FALSE(kept->didSyncWithBackend);

  // Equal time: the server copy applies and the flag is left as it is.
  AbbrV3::fetchObject("A1")->setDidSyncWithBackend(true);  // updatedAt = 6000
  AbbrV3::upsertFromJSON(server("A1", "tie", 6000));
  auto applied = AbbrV3::fetchObject("A1");
  EXPECT_EQ(applied->text, "tie");
  EXPECT_TRUE(applied->didSyncWithBackend);
}

TEST_F(AbbrV3Test, UpsertGivesNoneAndStoresNothingForMissingOrMistypedKeys) {
  // Each required key is removed in turn, and the lack of any one refuses the whole object.
  const char* required[] = {"id", "note_id", "workspace_id", "text", "updated_at"};
  for (const char* key : required) {
    Json missing = server("A1", "x", 1);
    missing.erase(key);
    EXPECT_FALSE(AbbrV3::upsertFromJSON(missing)) << key;
  }
  // Wrong JSON types are refused like missing keys, including a time written as a string.
  const std::pair<const char*, Json> mistyped[] = {
      {"id", 7},    {"note_id", nullptr},         {"workspace_id", Json::array()},
      {"text", 12}, {"updated_at", "1700000000"}, {"updated_at", Json::object()},
  };
  for (const auto& [key, value] : mistyped) {
    Json object = server("A1", "x", 1);
    object[key] = value;
    EXPECT_FALSE(AbbrV3::upsertFromJSON(object)) << key << " = " << value.dump();
  }
  // Only a JSON object is read: an array holding a valid object is refused, and so is a bare
  // string.
  EXPECT_FALSE(AbbrV3::upsertFromJSON(Json::array({server("A1", "x", 1)})));
  EXPECT_FALSE(AbbrV3::upsertFromJSON(Json("text")));
  // None of the refused calls wrote anything.
  EXPECT_EQ(AbbrV3::countObjects(), 0);
}

TEST_F(AbbrV3Test, UpsertReadsTimesAsWholeNumbersAndHugeTextsWhole) {
  // A text of 1 << 20 = 1048576 bytes must be stored whole.
  Json object = server("A1", std::string(1 << 20, 'a'), 0);
  object["updated_at"] = true;  // reads as 1
  ASSERT_TRUE(AbbrV3::upsertFromJSON(object));
  EXPECT_EQ(AbbrV3::fetchObject("A1")->text.size(), size_t{1} << 20);

  object["updated_at"] = 1e300;  // no whole 64-bit number
  object["id"] = "A2";
  // The new ID A2 rules out a clash with A1 as the reason for the refusal.
  EXPECT_FALSE(AbbrV3::upsertFromJSON(object));
}

TEST_F(AbbrV3Test, UpsertWithoutUserIdTakesTheSignedInUser) {
  Json object = server("A1", "x", 1);
  object.erase("user_id");
  // With user_id absent, upsert takes the user that signIn put into the fake keychain.
  signIn("ME");
  AbbrV3::upsertFromJSON(object);
  EXPECT_EQ(AbbrV3::fetchObject("A1")->userID, "ME");

  object["id"] = "A2";
  object["user_id"] = 99;  // not a string: the signed-in user
  AbbrV3::upsertFromJSON(object);
  EXPECT_EQ(AbbrV3::fetchObject("A2")->userID, "ME");

  // Emptying the keychain leaves no signed-in user, so userID stays unset.
  keychain.items.clear();
  object["id"] = "A3";
  AbbrV3::upsertFromJSON(object);
  EXPECT_EQ(AbbrV3::fetchObject("A3")->userID, std::nullopt);

  signIn("ME");
  keychain.failReads = true;
  object["id"] = "A4";
  AbbrV3::upsertFromJSON(object);
  EXPECT_EQ(AbbrV3::fetchObject("A4")->userID, std::nullopt) << "a failed read counts as missing";
  // Only A1 and A2 got ME, so two abbreviations of ME have text x.
  EXPECT_TRUE(AbbrV3::abbrsOfUser("ME", "x").size() == 2);
}

TEST_F(AbbrV3Test, SettersSaveAndKeepTheDecomposedText) {
  clock.set(100);
  AbbrV3::upsertFromJSON(server("A1", "old", 1));
  clock.set(200);
  // The setters run on a fetched copy, and each saves at once, as the second fetch shows.
  auto abbr = *AbbrV3::fetchObject("A1");
  abbr.setText("\uAC01Z");
  abbr.setWorkspaceID("W2");
  abbr.setUserID("U2");
  auto stored = *AbbrV3::fetchObject("A1");
  EXPECT_EQ(stored.text, "\uAC01Z");
  // setText recomputes decomposedText from the new text.
  EXPECT_EQ(stored.decomposedText, "\u3131\u314F\u3131Z");
  // The setters stamp updatedAt with the clock's 200.
  EXPECT_EQ(stored.updatedAt, 200);
  EXPECT_EQ(stored.workspaceID, "W2");
  EXPECT_EQ(stored.userID, "U2");

  clock.set(300);
  stored.setDidSyncWithBackend(false);
  EXPECT_EQ(AbbrV3::fetchObject("A1")->updatedAt, 200) << "false leaves the time";
}

TEST_F(AbbrV3Test, AbbrsOfUserFiltersByUserTextPrefixAndFlag) {
  // U1 owns all but 3. Text 4 is empty, and 6 has sig in the middle rather than at the start.
  for (auto [id, text, user] : {std::tuple{"1", "sig", "U1"},
                                {"2", "SIGN", "U1"},
                                {"3", "si", "U2"},
                                {"4", "", "U1"},
                                {"5", "\uD55C\uAE00", "U1"},
                                {"6", "xsig", "U1"}}) {
    Json object = server(id, text, 1);
    object["user_id"] = user;
    AbbrV3::upsertFromJSON(object);
  }
  // Only SIGN is marked synced, so the flag filter can tell it from sig.
  AbbrV3::fetchObject("2")->setDidSyncWithBackend(true);

  using ::testing::UnorderedElementsAre;
  // No prefix and an empty prefix both give every U1 text except the empty one.
  EXPECT_THAT(textsOf(AbbrV3::abbrsOfUser("U1")),
              UnorderedElementsAre("sig", "SIGN", "\uD55C\uAE00", "xsig"));
  EXPECT_THAT(textsOf(AbbrV3::abbrsOfUser("U1", std::string(""))),
              UnorderedElementsAre("sig", "SIGN", "\uD55C\uAE00", "xsig"));
  // Prefix matching ignores case: SI finds sig and SIGN but not xsig.
  EXPECT_THAT(textsOf(AbbrV3::abbrsOfUser("U1", std::string("SI"))),
              UnorderedElementsAre("sig", "SIGN"));
  EXPECT_THAT(textsOf(AbbrV3::abbrsOfUser("U1", std::string("sign"))),
              UnorderedElementsAre("SIGN"));
  // The third argument filters by didSyncWithBackend: true keeps only SIGN, false only sig.
  EXPECT_THAT(textsOf(AbbrV3::abbrsOfUser("U1", std::string("sig"), true)),
              UnorderedElementsAre("SIGN"));
  EXPECT_THAT(textsOf(AbbrV3::abbrsOfUser("U1", std::string("sig"), false)),
              UnorderedElementsAre("sig"));
  // A typed syllable and its letters typed one by one both find the Hangul text.
  EXPECT_THAT(textsOf(AbbrV3::abbrsOfUser("U1", std::string("\uD55C"))),
              UnorderedElementsAre("\uD55C\uAE00"));
  EXPECT_THAT(textsOf(AbbrV3::abbrsOfUser("U1", std::string("\u314E\u314F\u3134\u3131"))),
              UnorderedElementsAre("\uD55C\uAE00"));
  EXPECT_TRUE(AbbrV3::abbrsOfUser("U1", std::string("\uD558")).size() == 1) << "ㅎㅏ is a prefix";
  EXPECT_TRUE(AbbrV3::abbrsOfUser("U3").empty());
}

TEST_F(AbbrV3Test, LookupsByWorkspaceAndByUserText) {
  // Both objects belong to U1, but object 2 moves to workspace W2.
  AbbrV3::upsertFromJSON(server("1", "a", 1));
  Json other = server("2", "b", 1);
  other["workspace_id"] = "W2";
  AbbrV3::upsertFromJSON(other);
  EXPECT_THAT(textsOf(AbbrV3::abbrsOfWorkspace("W2")), ::testing::ElementsAre("b"));
  EXPECT_EQ(AbbrV3::abbrOfUserWithText("U1", "a")->id, "1");
  EXPECT_FALSE(AbbrV3::abbrOfUserWithText("U1", "A")) << "the text lookup is exact";
  EXPECT_FALSE(AbbrV3::abbrOfUserWithText("U2", "a"));
}

// The indexed range lookup must select exactly what a case-insensitive
// prefix comparison selects, also around the awkward corners of UTF-8.
TEST_F(AbbrV3Test, PrefixLookupAgreesWithAScanOfRandomTexts) {
  // The alphabet mixes letters of both cases with entries of several byte lengths, so random texts
  // reach the case folding and the edges of the range bounds.
  const std::vector<std::string> alphabet = {"a",
                                             "A",
                                             "b",
                                             "z",
                                             "Z",
                                             "\xC3\xA9",
                                             "\xC3\x89",
                                             "\xCE\xA3",
                                             "\xCF\x83",
                                             "\xCF\x82",
                                             "\uAC00",
                                             "\u3131",
                                             "\u314F",
                                             "\U0001F600",
                                             "\x7F",
                                             "\xFF",
                                             "\xF4\x8F\xBF\xBF",
                                             "~"};
  // The fixed seed 7 draws the same texts and searches on every run, so a failure repeats with the
  // search it prints.
  std::mt19937 random(7);
  auto randomText = [&](int maxLength) {
    std::string text;
    int length = std::uniform_int_distribution<int>(1, maxLength)(random);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  std::vector<AbbrV3> stored;
  // All 400 saves share one write. Every fifth, where i % 5 == 0, belongs to another user, 80 in
  // all, to exercise the user filter.
  sharedRealm().write([&] {
    for (int i = 0; i < 400; ++i) {
      AbbrV3 abbr;
      abbr.userID = i % 5 == 0 ? "other" : "U1";
      abbr.text = randomText(4);
      // decomposedText is set by hand because saveObject is used instead of upsertFromJSON.
      abbr.decomposedText = decomposeHangul(abbr.text);
      abbr.saveObject();
      stored.push_back(abbr);
    }
  });
  for (int round = 0; round < 300; ++round) {
    std::string search = randomText(3);
    // The expected set uses a plain scan. It folds the case of the decomposed search and keeps U1
    // abbreviations whose folded decomposition starts with it.
    std::string folded = foldCase(decomposeHangul(search));
    std::vector<std::string> expected;
    for (const auto& abbr : stored) {
      if (abbr.userID == "U1" && foldCase(abbr.decomposedText).rfind(folded, 0) == 0) {
        expected.push_back(abbr.id);
      }
    }
    std::vector<std::string> found;
    for (const auto& abbr : AbbrV3::abbrsOfUser("U1", search)) found.push_back(abbr.id);
    ASSERT_THAT(found, UnorderedElementsAreArray(expected)) << search;
  }
}

TEST_F(AbbrV3Test, ShortcutCountLeavesOutEmptyTextsAndOtherUsers) {
  // Saves with saveObject directly, without upsertFromJSON.
  auto abbr = [](const std::string& text, std::optional<std::string> user) {
    AbbrV3 a;
    a.text = text;
    a.userID = std::move(user);
    a.saveObject();
  };
  abbr("hi", "U1");
  abbr("bye", "U1");
  abbr("", "U1");
  abbr("hi", "U2");
  abbr("hi", std::nullopt);
  // Of U1's three abbreviations the empty one does not count, nor do U2's and the user-less one,
  // which leaves 2.
  EXPECT_EQ(AbbrV3::shortcutCountOfUser("U1"), 2);
  EXPECT_EQ(AbbrV3::shortcutCountOfUser("U3"), 0);
}

}  // namespace
}  // namespace pv
