/*
 * Runs the network endpoint definitions against NetworkTest's fake backend. Each test sets replies
 * or stored data on backend, sends a request through fetch, then checks the parsed outcome, what
 * was stored and what the backend received. Two answers write to the store: memberships are
 * upserted with force and workspaces go through the workspace merge. Notes and abbrs answers only
 * return their JSON objects. Answers of the wrong shape give LunfarError::failedToParse, read
 * through lunfarErrorOf. The last tests cover query building, escaping of the workspace ID in the
 * path and paging by last_evaluated_key.
 */
#include "model/notes/AbbrV3.h"
#include "network/Endpoints.h"
#include "network/NetworkTest.h"
#include "network/Request.h"

namespace pv::test {
namespace {

// Carries the four keys the membership upsert requires, plus email and order index; the user is
// "user-1" in every call.
Json membershipJSON(const std::string& workspaceID, int64_t updatedAt,
                    const std::string& role = "editor") {
  return {{"workspace_id", workspaceID}, {"role", role},     {"updated_at", updatedAt},
          {"user_id", "user-1"},         {"email", "a@b.c"}, {"workspace_order_index", 2}};
}

// Carries the seven keys the workspace merge needs.
Json workspaceJSON(const std::string& id, int64_t updatedAt) {
  return {{"id", id},
          {"updated_at", updatedAt},
          {"display_name", "Team " + id},
          {"plan", "free"},
          {"created_by", "user-1"},
          {"created_at", 100},
          {"current_storage", 0}};
}

template <typename D>
auto fetch(D definition) {
  // request builds the call from the definition and awaitOutcome waits for its result; an empty
  // outcome means no answer arrived.
  auto outcome = awaitOutcome(request(std::move(definition)));
  EXPECT_TRUE(outcome.has_value()) << "no answer";
  return std::move(*outcome);
}

template <typename Outcome>
std::optional<LunfarError> lunfarErrorOf(const Outcome& outcome) {
  // Gives nullopt both on success and for errors without a LunfarError, so comparing with an
  // expected nullopt passes in either case.
  if (outcome || !outcome.error().lunfarError()) return std::nullopt;
  return *outcome.error().lunfarError();
}

class EndpointsTest : public NetworkTest {};

TEST_F(EndpointsTest, MembershipsUpdateSendsDictionariesAndStoresTheAnswerForced) {
  // A newer local copy still loses: the answer overrides.
  ASSERT_TRUE(WorkspaceMembership::upsertFromJSON(membershipJSON("w1", 500, "owner"), false));
  auto local = WorkspaceMembership::membershipsOfUser("user-1", true);
  ASSERT_EQ(local.size(), 1u);
  backend->setAccessToken("fresh-token");
  backend->setMemberships({membershipJSON("w1", 100, "viewer"), membershipJSON("w2", 100)});

  auto outcome = fetch(APIUpdateMultipleMemberships(local));
  ASSERT_TRUE(outcome) << outcome.error().description();
  EXPECT_EQ(outcome.value().accessToken, "fresh-token");
  ASSERT_EQ(outcome.value().memberships.size(), 2u);
  EXPECT_EQ(WorkspaceMembership::fetchObject("w1")->roleString, "viewer");
  EXPECT_EQ(WorkspaceMembership::fetchObject("w1")->updatedAt, 100);
  EXPECT_TRUE(WorkspaceMembership::fetchObject("w2"));

  auto sent = backend->requestsTo(Endpoint::updateMemberships);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PATCH");
  EXPECT_EQ(sent[0].json(), (Json{{"memberships", {local[0].toDictionary()}}}));
  // printedSoFar holds the request log, with the method in lower case and the full URL.
  EXPECT_EQ(printedSoFar(), "INCOMING method: patch, url: " + backend->apiBase() +
                                "/v2/workspaces/multiple_memberships\n");
}

// access_token must be a string and memberships an array, otherwise the answer fails with
// failedToParse and nothing is stored. An empty token passes. List elements that fail the upsert,
// including non-objects and the role "Owner", are skipped, so only w3 is stored.
TEST_F(EndpointsTest, MembershipsAnswerNeedsATokenBeforeStoringAnything) {
  Json valid = Json::array({membershipJSON("w1", 100)});
  struct Case {
    const char* name;
    Json body;
    std::optional<LunfarError> error;
    size_t stored;
  } cases[] = {
      {"no token", {{"memberships", valid}}, LunfarError::failedToParse, 0},
      {"numeric token",
       {{"memberships", valid}, {"access_token", 7}},
       LunfarError::failedToParse,
       0},
      {"no list", {{"access_token", "t"}}, LunfarError::failedToParse, 0},
      {"list not array",
       {{"access_token", "t"}, {"memberships", {{"a", 1}}}},
       LunfarError::failedToParse,
       0},
      {"empty token", {{"access_token", ""}, {"memberships", valid}}, std::nullopt, 1},
      {"bad elements skipped",
       {{"access_token", "t"},
        {"memberships",
         {7, "x", Json::object(), membershipJSON("w2", 1, "Owner"), membershipJSON("w3", 1)}}},
       std::nullopt,
       1},
  };
  for (const auto& c : cases) {
    emptyDatabase();
    backend->setReply(Endpoint::updateMemberships, {200, c.body.dump()});
    // An empty list is sent, so what is stored comes from the reply alone.
    auto outcome = fetch(APIUpdateMultipleMemberships({}));
    EXPECT_EQ(lunfarErrorOf(outcome), c.error) << c.name;
    EXPECT_EQ(WorkspaceMembership::countObjects(), int64_t(c.stored)) << c.name;
    if (outcome) {
      EXPECT_EQ(outcome.value().memberships.size(), c.stored) << c.name;
    }
  }
}

TEST_F(EndpointsTest, WorkspacesAnswerStoresTheElementsThatMerge) {
  // Elements without an id or not objects are dropped; the two that merge keep the answer's order,
  // w1 then w2.
  Json missingID = workspaceJSON("w9", 1);
  missingID.erase("id");
  backend->setReply(
      Endpoint::workspaces,
      {200,
       Json{{"workspaces", {workspaceJSON("w1", 10), missingID, "w3", workspaceJSON("w2", 10)}}}
           .dump()});
  auto outcome = fetch(APIGetWorkspaces());
  ASSERT_TRUE(outcome) << outcome.error().description();
  ASSERT_EQ(outcome.value().workspaces.size(), 2u);
  EXPECT_EQ(outcome.value().workspaces[0].id, "w1");
  EXPECT_EQ(outcome.value().workspaces[1].id, "w2");
  EXPECT_EQ(Workspace::countObjects(), 2);

  // A workspaces value that is an object instead of an array fails with failedToParse.
  backend->setReply(Endpoint::workspaces, {200, R"({"workspaces":{"id":"w1"}})"});
  EXPECT_EQ(lunfarErrorOf(fetch(APIGetWorkspaces())), LunfarError::failedToParse);
  EXPECT_EQ(backend->requestsTo(Endpoint::workspaces)[0].method, "GET");
  EXPECT_EQ(backend->requestsTo(Endpoint::workspaces)[0].rawQuery, "");
}

TEST_F(EndpointsTest, NotesAndAbbrsAnswersKeepObjectsAndAStringKey) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
    size_t items;
    std::optional<std::string> key;
  };
  // Notes: non-object elements are dropped and the key is kept only when it is a string; a missing
  // or non-array notes value fails. Abbrs: a missing or non-array list gives an empty list, not an
  // error.
  const Case notes[] = {
      {"mixed", R"({"notes":[{"id":"a"},1,"b",null,[],{"id":"c"}],"last_evaluated_key":"k"})", true,
       2, "k"},
      {"numeric key", R"({"notes":[],"last_evaluated_key":5})", true, 0, std::nullopt},
      {"no notes", R"({"last_evaluated_key":"k"})", false, 0, std::nullopt},
      {"notes not array", R"({"notes":"x"})", false, 0, std::nullopt},
  };
  for (const auto& c : notes) {
    backend->setReply(Endpoint::multipleNotes, {200, c.body});
    auto outcome = fetch(APIGetMultipleNotes("w1", {}, std::nullopt, std::nullopt));
    ASSERT_EQ(bool(outcome), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(lunfarErrorOf(outcome), LunfarError::failedToParse) << c.name;
      continue;
    }
    EXPECT_EQ(outcome.value().remoteNotes.size(), c.items) << c.name;
    EXPECT_EQ(outcome.value().lastEvaluatedKey, c.key) << c.name;
  }
  const Case abbrs[] = {
      {"mixed", R"({"abbrs":[{"id":"a"},2,{"id":"b"}]})", true, 2, std::nullopt},
      {"no abbrs", R"({"last_evaluated_key":"k"})", true, 0, "k"},
      {"abbrs not array", R"({"abbrs":{"id":"a"},"last_evaluated_key":true})", true, 0,
       std::nullopt},
  };
  for (const auto& c : abbrs) {
    backend->setReply(Endpoint::abbrs, {200, c.body});
    auto outcome = fetch(APIGetAbbr(std::nullopt, std::nullopt));
    ASSERT_TRUE(outcome) << c.name;
    EXPECT_EQ(outcome.value().abbrs.size(), c.items) << c.name;
    EXPECT_EQ(outcome.value().lastEvaluatedKey, c.key) << c.name;
  }
  // Neither answer writes anything to the store.
  EXPECT_EQ(Workspace::countObjects() + AbbrV3::countObjects(), 0);
}

TEST_F(EndpointsTest, NotesRequestFormsFollowTheIdsAndPagingValues) {
  backend->setNotes("w1", {});
  // updated_at is sent whenever given, 0 included, and after last_evaluated_key. With ids the
  // request is a POST whose body lists them, with no query, so the paging value "ignored" is
  // dropped.
  fetch(APIGetMultipleNotes("w1", {}, 0, std::nullopt));
  fetch(APIGetMultipleNotes("w1", {}, std::nullopt, std::nullopt));
  fetch(APIGetMultipleNotes("w1", {}, 1700000000, "page-2"));
  fetch(APIGetMultipleNotes("w1", {"n1", "n2"}, 5, "ignored"));
  auto sent = backend->requestsTo(Endpoint::multipleNotes);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].rawQuery, "updated_at=0");
  EXPECT_EQ(sent[1].rawQuery, "");
  EXPECT_EQ(sent[2].rawQuery, "last_evaluated_key=page-2&updated_at=1700000000");
  EXPECT_EQ(sent[3].method, "POST");
  EXPECT_EQ(sent[3].rawQuery, "");
  EXPECT_EQ(sent[3].json(), (Json{{"ids", {"n1", "n2"}}}));
  for (const auto& request : sent) EXPECT_EQ(request.path, "/v2/workspaces/w1/multiple_notes");
}

TEST_F(EndpointsTest, WorkspaceIdCannotLeaveItsPathSegment) {
  // The ID is percent-encoded, so slashes, "?", "=" and "#" stay inside one path segment.
  EXPECT_EQ(multipleNotesEndpoint("a/../../abbrs?x=1#f"),
            "/workspaces/a%2F..%2F..%2Fabbrs%3Fx%3D1%23f/multiple_notes");
  // The request stays on multiple_notes and carries no query from the ID.
  fetch(APIGetMultipleNotes("x/../../abbrs?updated_at=1", {}, std::nullopt, std::nullopt));
  ASSERT_EQ(backend->requests().size(), 1u);
  EXPECT_TRUE(backend->requestsTo(Endpoint::abbrs).empty());
  EXPECT_EQ(backend->requests()[0].rawQuery, "");
}

// Six abbrs, one older than 50, with page size 2: the five matching ones come in pages of 2, 2 and
// 1, and the third page has no key, ending the loop.
TEST_F(EndpointsTest, PagesFollowTheLastEvaluatedKeyWithTheSameUpdatedAt) {
  std::vector<Json> abbrs;
  for (int i = 0; i < 5; ++i)
    abbrs.push_back({{"id", "a" + std::to_string(i)}, {"updated_at", 50 + i}});
  abbrs.push_back({{"id", "old"}, {"updated_at", 10}});
  backend->setAbbrs(abbrs);
  backend->setPageSize(2);

  std::vector<std::string> ids;
  std::optional<std::string> key;
  int pages = 0;
  do {
    auto outcome = fetch(APIGetAbbr(50, key));
    ASSERT_TRUE(outcome) << outcome.error().description();
    for (const auto& abbr : outcome.value().abbrs) ids.push_back(abbr["id"]);
    key = outcome.value().lastEvaluatedKey;
    // Stops the test if the backend keeps returning a key.
    ASSERT_LT(++pages, 10);
  } while (key);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(ids, (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4"}));
  // Every page is requested with the same updated_at of 50.
  for (const auto& request : backend->requestsTo(Endpoint::abbrs))
    EXPECT_EQ(request.queryItem("updated_at"), "50");
}

}  // namespace
}  // namespace pv::test
