/*
 * Checks the development sample data set: loading it from a file, storing it through the same
 * upsert calls a sync uses, and the rules its abbreviations keep. A second test feeds broken data
 * sets to parseSampleData and expects each refused with a message that starts "sample data: ". A
 * third checks the sign-in bridge: the callback URL must percent-encode every user field, and the
 * HTML page must entity-escape it and hold no script. The store test runs under StoreTest, signed
 * in as the sample's user, so the per-user counts are taken for that uid.
 */
#include "devbackend/SampleData.h"

#include <gtest/gtest.h>

#include <set>

#include "devbackend/WebPages.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/store/RealmFetchable.h"
#include "model/workspaces/Workspace.h"
#include "model/workspaces/WorkspaceMembership.h"
#include "support/StoreTest.h"

namespace pv::devbackend {
namespace {

class SampleDataTest : public test::StoreTest {};

// The data set goes through the model as a sync stores it: nothing is
// dropped, the counts the popover shows are the sample's, and every
// abbreviation can be typed to its end.
TEST_F(SampleDataTest, TheSampleStoresWholeAndEveryAbbreviationCanBeTyped) {
  // PV_SAMPLE_DATA names the sample file's path. loadSampleData takes a path, as the nonexistent
  // one further down shows, and gives either the data or an error that carries a message.
  auto loaded = loadSampleData(PV_SAMPLE_DATA);
  ASSERT_TRUE(loaded) << loaded.error().message;
  const SampleData& data = loaded.value();
  // Signing in first makes the user-scoped counts below count this uid's records.
  signIn(data.user.uid);

  // Memberships and workspaces are stored ahead of the notes that name a workspace, and notes
  // ahead of the abbreviations that name a note. memberships is dereferenced, so the sample must
  // hold that list.
  for (const auto& membership : *data.api.memberships)
    ASSERT_TRUE(WorkspaceMembership::upsertFromJSON(membership, true)) << membership.dump();
  for (const auto& workspace : data.api.workspaces)
    ASSERT_TRUE(Workspace::upsertFromJSON(workspace)) << workspace.dump();
  for (const auto& note : data.notes) ASSERT_TRUE(NoteV3::upsertFromJSON(note)) << note.dump();
  for (const auto& abbr : data.api.abbrs) ASSERT_TRUE(AbbrV3::upsertFromJSON(abbr)) << abbr.dump();

  // A record that was dropped or refused on upsert would lower one of these counts: 2 workspaces,
  // and 12 notes and 12 shortcuts for the user.
  EXPECT_EQ(data.api.workspaces.size(), 2u);
  EXPECT_EQ(NoteV3::noteCountOfUser(data.user.uid), 12);
  EXPECT_EQ(AbbrV3::shortcutCountOfUser(data.user.uid), 12);

  std::set<std::string> kinds;
  bool korean = false;
  for (const auto& abbr : data.api.abbrs) {
    // jsonread::string gives an optional, dereferenced because every sample abbreviation carries
    // both "text" and "id".
    auto text = *jsonread::string(abbr, "text");
    auto stored = RealmFetchable<AbbrV3>::fetchObject(*jsonread::string(abbr, "id"));
    ASSERT_TRUE(stored);
    // The Korean abbreviation is stored with decomposedText splitting each syllable into its jamo:
    // ";인사" becomes ";ㅇㅣㄴㅅㅏ".
    if (text == ";인사") {
      korean = true;
      EXPECT_EQ(stored->decomposedText, ";ㅇㅣㄴㅅㅏ");
    }
    // One that begins an ordinary word ("sig", "signal") would expand in the
    // middle of it: each starts with a mark no word starts with.
    ASSERT_FALSE(text.empty());
    // front() is a byte, so the first byte of the UTF-8 text must be one of these seven ASCII
    // marks.
    EXPECT_NE(std::string_view(".,;:/!?").find(text.front()), std::string_view::npos) << text;
    // A shorter abbreviation that begins a longer one would expand first.
    for (const auto& other : data.api.abbrs) {
      auto otherText = *jsonread::string(other, "text");
      if (otherText != text) {
        // rfind(text, 0) returns 0 only when otherText starts with text. For example, ";ab" beside
        // ";abc" would fail here.
        EXPECT_NE(otherText.rfind(text, 0), 0u) << text << " " << otherText;
      }
    }
    // Each abbreviation's note is fetched to collect the variable types its fields use. Across the
    // sample these must come to exactly the six kinds checked below.
    auto note = RealmFetchable<NoteV3>::fetchObject(stored->noteID);
    ASSERT_TRUE(note);
    for (const auto& variable : note->variables) kinds.insert(variable.typeString);
  }
  EXPECT_TRUE(korean);
  EXPECT_EQ(kinds, (std::set<std::string>{"single_line_field", "multi_line_field",
                                          "multiple_options", "date", "toggle", "link"}));
}

// Each case breaks one rule, and the whole message after the "sample data: " prefix must match.
// The complete user object is spliced into the later cases so that they get past the user checks
// and reach the rule they test.
TEST(SampleDataParsing, BadDataSetsAreRefusedWithTheReason) {
  const std::string user =
      R"("user": {"uid": "u", "email": "e", "access_token": "a", "refresh_token": "r",
                  "workspace_id": "w"})";
  struct Case {
    std::string text;
    std::string reason;
  } cases[] = {
      {"[]", "not a JSON object"},
      {R"({"workspaces": []})", "\"user\" is missing"},
      {R"({"user": {"uid": "u"}, "workspaces": []})", "user has no \"email\""},
      {"{" + user + R"(, "workspaces": {}})", "\"workspaces\" is not a list"},
      {"{" + user +
           R"(, "workspaces": [{"id": "w"}], "memberships": [], "notes": [{"id": "n",
              "workspace_id": "elsewhere", "title": "t"}], "abbrs": []})",
       "note n is in no listed workspace"},
      {"{" + user +
           R"(, "workspaces": [{"id": "w"}], "memberships": [], "notes": [],
              "abbrs": [{"id": "a", "note_id": "gone", "workspace_id": "w", "text": "x"}]})",
       "abbreviation a names no listed note"},
      {"{" + user +
           R"(, "workspaces": [{"id": "w"}], "memberships": [{"workspace_id": "w"}],
              "notes": [], "abbrs": []})",
       "memberships[0] has no text \"user_id\""},
  };
  for (const auto& c : cases) {
    auto parsed = parseSampleData(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().message, "sample data: " + c.reason) << c.text;
  }
  // A path that cannot be opened is refused too.
  EXPECT_FALSE(loadSampleData("/nonexistent/sample.json"));
}

TEST(SignInBridge, TheCallbackCarriesEveryValueEncodedAndThePageEscapesIt) {
  // The fields, in the order the URL shows them, are uid, email, access token, refresh token and
  // workspace id. Each holds a character that needs percent-encoding, such as space, '+', '&',
  // '@', '/', '=', '"' or '<'.
  SampleUser user{"u 1", "a+b&c@example.com", "tok/en=", "re\"fresh", "w<1>"};
  EXPECT_EQ(signInCallbackURL(user),
            "macpravik://auth?uid=u%201&email=a%2Bb%26c%40example.com&access_token=tok%2Fen%3D"
            "&refresh_token=re%22fresh&workspace_id=w%3C1%3E");
  std::string page = bridgePage(user);
  // In the page, the & between query parameters is written &amp;, and so is the & in the shown
  // email; '+' and '@' stay as they are in the text.
  EXPECT_NE(page.find("href=\"macpravik://auth?uid=u%201&amp;email="), std::string::npos);
  EXPECT_NE(page.find("a+b&amp;c@example.com is signed in"), std::string::npos);
  // The page has no script element; it only links to the callback.
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

}  // namespace
}  // namespace pv::devbackend
