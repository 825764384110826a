/*
 * Tests NoteV3, the stored note whose content is a JSON document; each customButton chip in it
 * becomes a variable kept in Variable rows. upsertFromJSON reads each key by its type and compares
 * the server time with the stored copy. It writes content compactly and falls back to the default
 * document when the content cannot be written. The tests also cover the abbreviation and sync
 * setters, deletion by workspace, note counts through workspace memberships, and the AbbrV3
 * lookups made for a note. member() creates memberships as the server sends them, and
 * variableRows() counts Variable rows straight from SQLite.
 */
#include "model/notes/NoteV3.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/notes/AbbrV3.h"
#include "model/store/Database.h"
#include "model/text/Hangul.h"
#include "model/variables/VariableExtraction.h"
#include "model/workspaces/WorkspaceMembership.h"
#include "support/DeepJson.h"
#include "support/StoreTest.h"

namespace pv {
namespace {

// A membership as the server sends it.
void member(const std::string& workspace, const std::string& user, int64_t order,
            bool deleted = false) {
  // Role and updated_at are fixed; only workspace, user, order and the deleted flag vary between
  // calls.
  WorkspaceMembership::upsertFromJSON(Json{{"workspace_id", workspace},
                                           {"role", "viewer"},
                                           {"updated_at", 1},
                                           {"user_id", user},
                                           {"workspace_order_index", order},
                                           {"is_deleted", deleted}},
                                      true);
}

// Two chips, v1 a single-line field with default value "you" and v2 a date, become the note's two
// variables in this order.
const char* kContent = R"({"type":"doc","content":[{"type":"paragraph","content":[
    {"type":"text","text":"Dear "},
    {"type":"customButton","attrs":{"id":"v1","title":"Name","class":"custom-button",
      "data":{"type":"single_line_field","default_value":"you"}}},
    {"type":"customButton","attrs":{"id":"v2","title":"When",
      "data":{"type":"date","base":"when_note_copied"}}}]}]})";

class NoteV3Test : public test::StoreTest {
 protected:
  // A null content leaves the content key out, for tests that set content themselves or test its
  // absence.
  Json server(const std::string& id, int64_t updatedAt, const char* content = kContent) {
    Json object = {{"id", id},
                   {"title", "Title " + id},
                   {"workspace_id", "W1"},
                   {"created_at", 100},
                   {"updated_at", updatedAt}};
    if (content) object["content"] = Json::parse(content);
    return object;
  }

  int64_t variableRows() {
    // Counts Variable rows in SQL, so rows left behind by replaced or deleted notes would show.
    SQLite::Statement count(sharedRealm().sql(), "SELECT COUNT(*) FROM Variable");
    count.executeStep();
    return count.getColumn(0).getInt64();
  }
};

TEST_F(NoteV3Test, NewNoteHasItsDefaults) {
  NoteV3 note;
  // ID and default title both have the 36 characters of a UUID string, yet differ.
  EXPECT_EQ(note.id.size(), 36u);
  EXPECT_EQ(note.title.size(), 36u);
  EXPECT_NE(note.title, note.id);
  EXPECT_EQ(note.abbr(), "");
  EXPECT_EQ(note.decomposedAbbr, std::nullopt);
  EXPECT_TRUE(note.variables.empty());
  EXPECT_FALSE(note.isDeleted);
  // A new note has updatedAt 0, while createdAt takes the clock's whole seconds.
  EXPECT_EQ(note.updatedAt, 0);
  EXPECT_EQ(note.createdAt, static_cast<int64_t>(clock.now()));
  EXPECT_FALSE(note.didSyncWithBackend);
  // The default content is one left-aligned paragraph at indent 0, written compactly with keys in
  // sorted order.
  EXPECT_EQ(note.contentJSONString,
            R"({"content":[{"attrs":{"indent":"0","textAlign":"left"},"type":"paragraph"}],)"
            R"("type":"doc"})");
  EXPECT_EQ(note.contentDictionary()["content"][0]["attrs"]["indent"], "0");
  // The default document has no chips, so it has no variables.
  EXPECT_TRUE(variablesFromContentJSON(note.contentJSONString).empty());
}

TEST_F(NoteV3Test, UpsertStoresNoteWithVariablesInOrder) {
  auto note = NoteV3::upsertFromJSON(server("N1", 500));
  ASSERT_TRUE(note);
  auto stored = NoteV3::fetchObject("N1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title, "Title N1");
  EXPECT_EQ(stored->workspaceID, "W1");
  EXPECT_EQ(stored->createdAt, 100);
  EXPECT_EQ(stored->updatedAt, 500);
  // A note taken from the server is marked synced.
  EXPECT_TRUE(stored->didSyncWithBackend);
  EXPECT_FALSE(stored->isDeleted);
  EXPECT_EQ(Json::parse(stored->contentJSONString), Json::parse(kContent));
  // Content is stored compactly, without newlines.
  EXPECT_EQ(stored->contentJSONString.find('\n'), std::string::npos);
  ASSERT_EQ(stored->variables.size(), 2u);
  EXPECT_EQ(stored->variables[0].id, "v1");
  EXPECT_EQ(stored->variables[0].title, "Name");
  EXPECT_EQ(stored->variables[0].typeString, "single_line_field");
  EXPECT_EQ(Json::parse(stored->variables[0].dataJSONString)["default_value"], "you");
  EXPECT_EQ(stored->variables[1].id, "v2");
  // The cache is not stored: a fetched variable starts undecoded.
  EXPECT_FALSE(stored->variables[0].singleLineTextData);
  // The returned note is the stored one, decoded by the extraction.
  EXPECT_TRUE(note->variables[0].singleLineTextData);
}

TEST_F(NoteV3Test, UpsertComparesServerTimes) {
  ASSERT_TRUE(NoteV3::upsertFromJSON(server("N1", 500)));

  // Older: only the sync flag changes.
  Json older = server("N1", 499, R"({"type":"doc","content":[]})");
  older["title"] = "Older";
  auto kept = NoteV3::upsertFromJSON(older);
  ASSERT_TRUE(kept);
  auto stored = NoteV3::fetchObject("N1");
  EXPECT_EQ(stored->title, "Title N1");
  EXPECT_EQ(stored->updatedAt, 500);
  EXPECT_FALSE(stored->didSyncWithBackend);
  // The older copy's empty content was not applied, so both variables remain.
  EXPECT_EQ(stored->variables.size(), 2u);
  // The returned note is the kept local copy, not the server's.
  EXPECT_EQ(kept->title, "Title N1");

  // Equal: the server copy applies.
  Json equal = server("N1", 500, R"({"type":"doc","content":[{"type":"paragraph","content":[
      {"type":"customButton","attrs":{"id":"v3","title":"T","data":{"type":"toggle"}}}]}]})");
  equal["title"] = "Equal";
  // An equal time applies every field, even is_deleted and created_at.
  equal["is_deleted"] = true;
  equal["created_at"] = 7;
  ASSERT_TRUE(NoteV3::upsertFromJSON(equal));
  stored = NoteV3::fetchObject("N1");
  EXPECT_EQ(stored->title, "Equal");
  EXPECT_TRUE(stored->isDeleted);
  EXPECT_TRUE(stored->didSyncWithBackend);
  EXPECT_EQ(stored->createdAt, 7);
  ASSERT_EQ(stored->variables.size(), 1u);
  EXPECT_EQ(stored->variables[0].id, "v3");
  // Replacing the variables removed the two old rows, leaving only v3's.
  EXPECT_EQ(variableRows(), 1);

  // Newer, without content: "{}" and no variables.
  ASSERT_TRUE(NoteV3::upsertFromJSON(server("N1", 501, nullptr)));
  stored = NoteV3::fetchObject("N1");
  EXPECT_EQ(stored->contentJSONString, "{}");
  EXPECT_TRUE(stored->variables.empty());
  EXPECT_FALSE(stored->isDeleted);
  EXPECT_EQ(variableRows(), 0);
}

TEST_F(NoteV3Test, UpsertReadsEachKeyByItsType) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    bool stored;
    bool isDeleted = false;
  };
  // Each case changes one key of a complete object. stored says whether upsert must accept it, and
  // isDeleted what the flag must then read.
  const Case cases[] = {
      {"complete", [](Json&) {}, true},
      {"no id", [](Json& o) { o.erase("id"); }, false},
      {"number id", [](Json& o) { o["id"] = 5; }, false},
      {"no title", [](Json& o) { o.erase("title"); }, false},
      {"no workspace", [](Json& o) { o.erase("workspace_id"); }, false},
      {"no created_at", [](Json& o) { o.erase("created_at"); }, false},
      {"string created_at", [](Json& o) { o["created_at"] = "100"; }, false},
      {"no updated_at", [](Json& o) { o.erase("updated_at"); }, false},
      {"null updated_at", [](Json& o) { o["updated_at"] = nullptr; }, false},
      {"boolean updated_at", [](Json& o) { o["updated_at"] = true; }, true},
      {"fractional updated_at", [](Json& o) { o["updated_at"] = 5.9; }, true},
      {"updated_at beyond 64 bits",
       [](Json& o) { o["updated_at"] = Json::parse("9223372036854775808"); }, false},
      {"created_at beyond 64 bits",
       [](Json& o) { o["created_at"] = Json::parse("18446744073709551615"); }, false},
      {"deleted", [](Json& o) { o["is_deleted"] = true; }, true, true},
      {"deleted as number", [](Json& o) { o["is_deleted"] = 1; }, true},
      {"deleted as string", [](Json& o) { o["is_deleted"] = "true"; }, true},
      {"content not an object", [](Json& o) { o["content"] = "{}"; }, true},
  };
  for (const auto& c : cases) {
    // The database is emptied per case, so a note stored by the previous case cannot pass for this
    // one.
    test::emptyDatabase();
    Json object = server("N1", 5);
    c.change(object);
    EXPECT_EQ(NoteV3::upsertFromJSON(object).has_value(), c.stored) << c.name;
    auto stored = NoteV3::fetchObject("N1");
    EXPECT_EQ(stored.has_value(), c.stored) << c.name;
    if (stored) {
      EXPECT_EQ(stored->isDeleted, c.isDeleted) << c.name;
    }
  }
  // Only a JSON object is read.
  EXPECT_EQ(NoteV3::upsertFromJSON(Json::array()), std::nullopt);
  EXPECT_EQ(NoteV3::upsertFromJSON(Json("text")), std::nullopt);
}

TEST_F(NoteV3Test, UpsertOfHostileContent) {
  struct Case {
    const char* name;
    std::string content;
    size_t variables;
  };
  // Held as text: copying a document of this depth would itself recurse.
  std::string deep = test::nestedParagraphs(10000, R"({"type":"customButton","attrs":{
      "id":"d","title":"T","data":{"type":"toggle"}}})");
  const Case cases[] = {
      {"array", "[1,2]", 0},
      {"ten thousand levels", R"({"type":"doc","content":[)" + deep + "]}", 0},
      {"chip members of the wrong type", R"({"content":[{"type":"paragraph","content":[
          {"type":"customButton","attrs":{"id":1,"title":"T","data":{}}},
          {"type":"customButton","attrs":{"id":"a","title":"T","data":[]}},
          {"type":"customButton","attrs":"x"},
          {"type":"customButton","attrs":{"id":"b","title":"T","data":{"type":5}}}]}]})",
       1},
      {"value of -2^63", R"({"content":[{"type":"paragraph","content":[
          {"type":"customButton","attrs":{"id":"d","title":"T","data":{"type":"date",
           "modifications":{"content":[{"content":[{"attrs":{"data":{
             "type":"shift_by_fixed_amount","unit":"days","value":-9223372036854775808}}}]}]}}}}
          ]}]})",
       1},
  };
  for (const auto& c : cases) {
    test::emptyDatabase();
    Json object = server("N1", 5, nullptr);
    object["content"] = Json::parse(c.content);
    // Stdout is captured to keep error messages from unwritable content out of the test log.
    testing::internal::CaptureStdout();
    auto note = NoteV3::upsertFromJSON(object);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(note) << c.name;
    auto stored = NoteV3::fetchObject("N1");
    ASSERT_TRUE(stored) << c.name;
    // contentDictionary must give an object even for array or deep content.
    EXPECT_TRUE(stored->contentDictionary().is_object()) << c.name;
    EXPECT_EQ(stored->variables.size(), c.variables) << c.name;
    // Every variable is decoded, so a bad value would fail here rather than later.
    for (auto& variable : stored->variables) variable.needsInput();
  }
  // After the loop the note of the last case remains, with its date chip titled T.
  EXPECT_EQ(NoteV3::fetchObject("N1")->variables.at(0).title, "T");
}

TEST_F(NoteV3Test, UnwritableContentStoresTheDefaultDocument) {
  Json invalidUtf8 = Json::object();
  // A string with an invalid UTF-8 byte and 10000 levels are both contents the writer refuses.
  invalidUtf8["type"] = std::string("doc\xff");
  Json deep = Json::parse(test::nestedParagraphs(10000, "{}"));
  for (Json* content : {&invalidUtf8, &deep}) {
    test::emptyDatabase();
    Json object = server("N1", 5, nullptr);
    // Moving the deep value in avoids copying it, which would recurse.
    object["content"] = std::move(*content);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(NoteV3::upsertFromJSON(object));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error converting dictionary"),
              std::string::npos);
    // The note is still stored, with the default document in place of the refused content.
    EXPECT_EQ(NoteV3::fetchObject("N1")->contentJSONString, NoteV3::defaultContentJSON());
  }
}

TEST_F(NoteV3Test, UpsertKeepsTheNoteAbbreviation) {
  ASSERT_TRUE(NoteV3::upsertFromJSON(server("N1", 5)));
  auto note = NoteV3::fetchObject("N1");
  note->setAbbr("\uD55C");
  Json object = server("N1", 6);
  // The server's abbr key is ignored. The local abbreviation and its decomposition survive a newer
  // upsert while updatedAt follows the server.
  object["abbr"] = "other";
  ASSERT_TRUE(NoteV3::upsertFromJSON(object));
  auto stored = NoteV3::fetchObject("N1");
  EXPECT_EQ(stored->abbr(), "\uD55C");
  EXPECT_EQ(stored->decomposedAbbr, decomposeHangul("\uD55C"));
  EXPECT_EQ(stored->updatedAt, 6);
}

TEST_F(NoteV3Test, SetAbbr) {
  ASSERT_TRUE(NoteV3::upsertFromJSON(server("N1", 5)));
  auto note = NoteV3::fetchObject("N1");
  // Clearing an abbreviation that was never set leaves decomposedAbbr unset.
  note->setAbbr(std::nullopt);
  EXPECT_EQ(NoteV3::fetchObject("N1")->decomposedAbbr, std::nullopt);

  note->setAbbr("\uD55C\uAE00");
  auto stored = NoteV3::fetchObject("N1");
  EXPECT_EQ(stored->abbr(), "\uD55C\uAE00");
  EXPECT_EQ(stored->decomposedAbbr, decomposeHangul("\uD55C\uAE00"));
  // setAbbr leaves updatedAt and the variables alone.
  EXPECT_EQ(stored->updatedAt, 5);
  EXPECT_EQ(stored->variables.size(), 2u);

  // Clearing a set abbreviation stores an empty decomposedAbbr rather than nullopt, and abbr()
  // reads as empty.
  note->setAbbr(std::nullopt);
  stored = NoteV3::fetchObject("N1");
  EXPECT_EQ(stored->abbr(), "");
  EXPECT_EQ(stored->decomposedAbbr, "");
}

TEST_F(NoteV3Test, SetDidSyncWithBackend) {
  ASSERT_TRUE(NoteV3::upsertFromJSON(server("N1", 5)));
  auto note = NoteV3::fetchObject("N1");
  clock.set(9000.5);
  // Marking unsynced keeps updatedAt, while marking synced stamps the clock, 9000.5 cut to 9000.
  note->setDidSyncWithBackend(false);
  EXPECT_EQ(NoteV3::fetchObject("N1")->updatedAt, 5);
  note->setDidSyncWithBackend(true);
  EXPECT_EQ(NoteV3::fetchObject("N1")->updatedAt, 9000);
  EXPECT_TRUE(NoteV3::fetchObject("N1")->didSyncWithBackend);
}

TEST_F(NoteV3Test, DeleteNotesOfWorkspaces) {
  auto add = [&](const std::string& id, const std::string& workspace, bool deleted) {
    Json object = server(id, 5);
    object["workspace_id"] = workspace;
    object["is_deleted"] = deleted;
    ASSERT_TRUE(NoteV3::upsertFromJSON(object));
  };
  add("A", "W1", false);
  add("B", "W1", true);
  add("C", "W2", false);
  add("D", "W3", false);
  add("E", "W1", false);

  // An empty list deletes nothing.
  NoteV3::deleteNotesOfWorkspaces({});
  EXPECT_EQ(NoteV3::countObjects(), 5);

  // The last ID holds quotes and SQL comment characters. Since only notes of W1 and W2 go, it is
  // matched as a plain value.
  NoteV3::deleteNotesOfWorkspaces({"W1", "W2", "W9", "x') OR 1=1 --"});
  std::vector<std::string> left;
  for (const auto& note : NoteV3::fetchAllObjects()) left.push_back(note.id);
  std::sort(left.begin(), left.end());
  // B, in W1 but already marked deleted, is left in place.
  EXPECT_EQ(left, (std::vector<std::string>{"B", "D"}));
  // B and D keep two variables each, 4 rows, so the removed notes' variables went with them.
  EXPECT_EQ(variableRows(), 4);

  // Inside an open write the deletions commit with it.
  sharedRealm().write([] { NoteV3::deleteNotesOfWorkspaces({"W3"}); });
  EXPECT_FALSE(NoteV3::fetchObject("D"));
}

// A note whose delete fails stays; every other note is still tried, and
// inside an open write the caller's other changes commit.
TEST_F(NoteV3Test, DeleteNotesOfWorkspacesTriesEveryNote) {
  auto& db = sharedRealm();
  // This temporary trigger makes SQLite abort any delete of note B, so exactly one delete fails.
  db.sql().exec(
      "CREATE TEMP TRIGGER refuse_b BEFORE DELETE ON main.NoteV3 WHEN old.id = 'B' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto idsLeft = [] {
    std::vector<std::string> ids;
    for (const auto& note : NoteV3::fetchAllObjects()) ids.push_back(note.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // The same setup runs once outside and once inside an open write.
  const bool insideWrite[] = {false, true};
  for (bool inside : insideWrite) {
    test::emptyDatabase();
    for (const char* id : {"A", "B", "C", "D"}) ASSERT_TRUE(NoteV3::upsertFromJSON(server(id, 5)));
    if (inside) {
      db.write([&] {
        ASSERT_TRUE(NoteV3::upsertFromJSON(server("E", 5)));
        NoteV3::deleteNotesOfWorkspaces({"W1"});
        Json other = server("F", 5);
        other["workspace_id"] = "W2";
        ASSERT_TRUE(NoteV3::upsertFromJSON(other));
      });
      // E, added earlier in the same write, is deleted along with A, C and D. F, added after the
      // deletion, commits with it.
      EXPECT_EQ(idsLeft(), (std::vector<std::string>{"B", "F"})) << "inside a write";
    } else {
      NoteV3::deleteNotesOfWorkspaces({"W1"});
      EXPECT_EQ(idsLeft(), (std::vector<std::string>{"B"})) << "one write per note";
    }
  }
  // The trigger is dropped so later tests can delete B.
  db.sql().exec("DROP TRIGGER temp.refuse_b");
}

TEST_F(NoteV3Test, NotDeletedNotes) {
  ASSERT_TRUE(NoteV3::upsertFromJSON(server("A", 5)));
  Json deleted = server("B", 5);
  deleted["is_deleted"] = true;
  ASSERT_TRUE(NoteV3::upsertFromJSON(deleted));
  auto notes = NoteV3::notDeletedNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].id, "A");
  // Notes returned by notDeletedNotes come with their variables.
  EXPECT_EQ(notes[0].variables.size(), 2u);
}

TEST_F(NoteV3Test, UpsertsInsideOneTransactionCommitTogether) {
  sharedRealm().write([&] {
    // The upserts join the caller's write and leave it open.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(NoteV3::upsertFromJSON(server(std::to_string(i), 5)));
    EXPECT_TRUE(sharedRealm().isInWriteTransaction());
  });
  EXPECT_EQ(NoteV3::countObjects(), 3);
  // Two chips per note give 6 Variable rows.
  EXPECT_EQ(variableRows(), 6);
}

TEST_F(NoteV3Test, AbbrOfNoteID) {
  // Without a stored note nothing is returned and nothing is created.
  EXPECT_FALSE(AbbrV3::abbrOfNoteID("N1"));
  EXPECT_EQ(AbbrV3::countObjects(), 0);

  ASSERT_TRUE(NoteV3::upsertFromJSON(server("N1", 5)));
  signIn("U1");
  // With the note stored and U1 signed in, one abbreviation is made and saved with the note's
  // workspace and that user.
  auto made = AbbrV3::abbrOfNoteID("N1");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->noteID, "N1");
  EXPECT_EQ(made->workspaceID, "W1");
  EXPECT_EQ(made->userID, "U1");
  EXPECT_TRUE(AbbrV3::fetchObject(made->id));

  // A second call returns the same abbreviation instead of adding one.
  auto again = AbbrV3::abbrOfNoteID("N1");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, made->id);
  EXPECT_EQ(AbbrV3::countObjects(), 1);
}

TEST_F(NoteV3Test, AbbrForNoteReusesTheUsersAbbreviation) {
  ASSERT_TRUE(NoteV3::upsertFromJSON(server("N1", 5)));
  auto note = *NoteV3::fetchObject("N1");

  // Another user's abbreviation of the note is left alone.
  ASSERT_TRUE(AbbrV3::upsertFromJSON({{"id", "A-other"},
                                      {"note_id", "N1"},
                                      {"workspace_id", "W1"},
                                      {"text", "x"},
                                      {"updated_at", 1},
                                      {"user_id", "U2"}}));
  signIn("U1");
  // U1 has no abbreviation of the note yet, so a new one is made.
  AbbrV3 first = AbbrV3::abbrForNote(note);
  EXPECT_NE(first.id, "A-other");
  EXPECT_EQ(first.noteID, "N1");
  EXPECT_EQ(first.workspaceID, "W1");
  EXPECT_EQ(first.userID, "U1");
  EXPECT_EQ(AbbrV3::abbrForNote(note).id, first.id);
  EXPECT_EQ(AbbrV3::countObjects(), 2);
  EXPECT_EQ(AbbrV3::fetchObject("A-other")->userID, "U2");

  // A note that moved workspace takes its abbreviation along.
  note.workspaceID = "W2";
  EXPECT_EQ(AbbrV3::abbrForNote(note).id, first.id);
  EXPECT_EQ(AbbrV3::fetchObject(first.id)->workspaceID, "W2");
}

TEST_F(NoteV3Test, NoteCountReachesOnlyLiveNotesOfLiveMemberships) {
  auto note = [](const std::string& workspace, bool deleted = false) {
    NoteV3 n;
    n.workspaceID = workspace;
    n.isDeleted = deleted;
    // Notes are saved directly, without upsert.
    n.saveObject();
  };
  note("W1");
  note("W1");
  note("W1", true);
  note("W2");
  note("W-gone");
  note("W-other");
  EXPECT_EQ(NoteV3::noteCountOfUser("U1"), 0) << "no memberships yet";
  member("W1", "U1", 0);
  member("W2", "U1", 1);
  member("W-gone", "U1", 2, true);
  member("W-other", "U2", 0);
  // U1 reaches W1's two live notes and W2's one. The deleted note and W-gone, whose membership is
  // deleted, are left out.
  EXPECT_EQ(NoteV3::noteCountOfUser("U1"), 3);
  // U2's only membership, W-other, holds one note.
  EXPECT_EQ(NoteV3::noteCountOfUser("U2"), 1);
  EXPECT_EQ(NoteV3::noteCountOfUser("nobody"), 0);
}

}  // namespace
}  // namespace pv
