/*
 * Brings the local store up to date after a sign-in in two independent chains of requests. One
 * uploads the user's memberships, then fetches the workspace list, deletes the notes of workspaces
 * the server no longer lists, and pages through each workspace's notes changed since its stored
 * lower bound. The other pages through the abbreviations changed since the time kept per user in
 * the defaults. Each page is written in one transaction and followed by the next page's key. Only
 * a chain that reaches its last page records its request time as the new bound, so a chain that
 * fails or loops is asked again in full at the next sync. Every request's subscription is kept in
 * bag_.
 */
#include "sync/LoginSync.h"

#include <algorithm>

#include "model/defaults/UserDefaultUtil.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/signin/AuthManager.h"
#include "model/store/Database.h"
#include "model/workspaces/Workspace.h"
#include "model/workspaces/WorkspaceMembership.h"
#include "network/Endpoints.h"
#include "network/Request.h"
#include "platform/Services.h"

namespace pv {
namespace {

// Empty when nobody is signed in; every fetch below then returns before sending anything.
std::optional<std::string> signedInUserID() {
  return AuthManager::shared().value(AuthManager::kUID);
}

// A missing dictionary reads as empty, so a user without an entry starts from 0 and gets
// everything.
std::map<std::string, int64_t> lastUpdatedAbbrs() {
  return UserDefaultUtil::getIntDictionary(UserDefaultUtil::Key::lastUpdatedAbbrs)
      .value_or(std::map<std::string, int64_t>{});
}

// The next page's key, unless the answer is the last page. An answer that
// hands back the key it was asked with would be asked for again forever:
// that chain ends as a failed one.
enum class NextPage { none, follows, loops };
// The first page is sent without a key, so any key in its answer means a further page. Example:
// asked with "k1", an answer with "k2" follows, one with "k1" loops, and one without a key is the
// last page.
NextPage nextPage(const std::optional<std::string>& answerKey,
                  const std::optional<std::string>& sentKey) {
  if (!answerKey) return NextPage::none;
  return answerKey == sentKey ? NextPage::loops : NextPage::follows;
}

}  // namespace

LoginSync::LoginSync(RealtimeDatabase& database) : database_(database) {}

LoginSync::~LoginSync() { stopAllListeners(); }

// Only a false-to-true edge starts the sync, so a repeated true does nothing; any false stops the
// listeners, even ones already stopped. lastLoginValue_ starts false, so the first true starts it.
void LoginSync::handleLoginState(bool value) {
  if (!lastLoginValue_ && value) {
    uploadMemberships();
    fetchAbbrsSinceLastUpdate();
    listenToUserDocument(signedInUserID());
  } else if (!value) {
    stopAllListeners();
  }
  lastLoginValue_ = value;
}

void LoginSync::uploadMemberships() {
  auto userID = signedInUserID();
  if (!userID) return;
  auto memberships = WorkspaceMembership::membershipsOfUser(*userID, true);
  // Success and failure both lead to fetchWorkspaces, so workspaces and notes are fetched whether
  // or not the upload went through.
  bag_.insert(
      request(APIUpdateMultipleMemberships(std::move(memberships)))
          .subscribe(weakly([this](Single<APIUpdateMultipleMemberships::Result>::Outcome outcome) {
            if (outcome)
              handleMembershipsResponse(outcome.value());
            else
              handleMembershipsFailure(outcome.error());
          })));
}

void LoginSync::handleMembershipsResponse(const APIUpdateMultipleMembershipsResponse& response) {
  // An empty token leaves the stored one as it is.
  if (!response.accessToken.empty())
    AuthManager::shared().keychain().write(response.accessToken, AuthManager::kAccessToken);
  fetchWorkspaces();
}

void LoginSync::handleMembershipsFailure(const APIError&) { fetchWorkspaces(); }

void LoginSync::fetchWorkspaces() {
  auto userID = signedInUserID();
  if (!userID) return;
  // The user ID is taken when the request is sent, and that ID decides which memberships count as
  // stale. A failed answer ends this chain silently.
  bag_.insert(request(APIGetWorkspaces())
                  .subscribe(weakly(
                      [this, userID = *userID](Single<APIGetWorkspaces::Result>::Outcome outcome) {
                        if (outcome) handleWorkspacesResponse(outcome.value(), userID);
                      })));
}

void LoginSync::handleWorkspacesResponse(const GetWorkspacesResponse& response,
                                         const std::string& userID) {
  std::vector<std::string> remoteIDs;
  for (const auto& workspace : response.workspaces) remoteIDs.push_back(workspace.id);

  std::vector<std::string> staleIDs;
  // A membership is stale when its workspace ID is not in the answer; an answer with no workspaces
  // makes every membership of the user stale.
  for (const auto& membership : WorkspaceMembership::membershipsOfUser(userID, true)) {
    if (std::find(remoteIDs.begin(), remoteIDs.end(), membership.id) == remoteIDs.end())
      staleIDs.push_back(membership.id);
  }
  if (!staleIDs.empty()) {
    NoteV3::deleteNotesOfWorkspaces(staleIDs);
    // Their notes are gone, so a workspace that comes back must be asked
    // for all of them, not only for what changed since its last fetch.
    Workspace::performWrite([&] {
      for (const auto& id : staleIDs) {
        auto workspace = Workspace::fetchObject(id);
        if (workspace && workspace->lastUpdatedAt != 0) workspace->setLastUpdatedAt(0, false);
      }
    });
  }

  for (const auto& answered : response.workspaces) {
    listenToWorkspaceNotes(answered.id);
    auto stored = Workspace::fetchObject(answered.id);
    // A stored workspace resumes from its own bound (0 after it was stale), and an unknown one
    // from the answer's time. Example: a stored workspace with bound 500 asks for notes changed
    // since 500.
    int64_t lowerBound = stored ? stored->lastUpdatedAt : answered.lastUpdatedAt;
    // The time is taken before the first page, so a note changed while the pages arrive is asked
    // for again next time and not missed.
    fetchNotesPage(answered.id, lowerBound, services::nowSeconds(), std::nullopt);
  }
}

void LoginSync::fetchNotesPage(const std::string& workspaceID, int64_t lowerBound,
                               int64_t requestTime, const std::optional<std::string>& key) {
  bag_.insert(request(APIGetMultipleNotes(workspaceID, {}, lowerBound, key))
                  .subscribe(weakly([this, workspaceID, lowerBound, requestTime,
                                     key](Single<APIGetMultipleNotes::Result>::Outcome outcome) {
                    if (outcome)
                      handleNotesPage(outcome.value(), workspaceID, lowerBound, requestTime, key);
                  })));
}

void LoginSync::handleNotesPage(const APIGetMultipleNotesResponse& response,
                                const std::string& workspaceID, int64_t lowerBound,
                                int64_t requestTime, const std::optional<std::string>& sentKey) {
  // One transaction per page: a commit per note would cost far more than
  // the request. A page the store did not take ends the chain as a failed one.
  bool dropped = false;
  // stored is false when the transaction failed, and dropped when any note's upsert reports that
  // its write was dropped. In both cases nothing follows and the bound stays.
  bool stored = sharedRealm().write([&] {
    for (const auto& note : response.remoteNotes)
      dropped |= NoteV3::upsertFromJSON(note).writeDropped();
  });
  if (!stored || dropped) return;

  switch (nextPage(response.lastEvaluatedKey, sentKey)) {
    case NextPage::follows:
      // Later pages carry the first page's lower bound and request time unchanged.
      fetchNotesPage(workspaceID, lowerBound, requestTime, response.lastEvaluatedKey);
      return;
    case NextPage::loops:
      return;
    case NextPage::none:
      // Only now is everything since the lower bound stored; a chain that
      // ended early leaves the bound, so the next sync asks again.
      Workspace::performWrite([&] {
        if (auto workspace = Workspace::fetchObject(workspaceID))
          workspace->setLastUpdatedAt(requestTime, false);
      });
      return;
  }
}

void LoginSync::fetchAbbrsSinceLastUpdate() {
  auto userID = signedInUserID();
  if (!userID) return;
  auto dictionary = lastUpdatedAbbrs();
  auto entry = dictionary.find(*userID);
  // A user without an entry fetches from 0. Passing true as firstPage makes fetchAbbrs set the
  // request time itself.
  fetchAbbrs(entry == dictionary.end() ? 0 : entry->second, std::nullopt, 0, true);
}

void LoginSync::fetchAbbrs(int64_t lowerBound, const std::optional<std::string>& key,
                           int64_t requestTime, bool firstPage) {
  // Checked on every page, so signing out in the middle stops the chain before its next request.
  if (!signedInUserID()) return;
  if (firstPage) requestTime = services::nowSeconds();
  bag_.insert(request(APIGetAbbr(lowerBound, key))
                  .subscribe(weakly([this, lowerBound, requestTime,
                                     key](Single<APIGetAbbr::Result>::Outcome outcome) {
                    if (outcome) handleAbbrsPage(outcome.value(), lowerBound, requestTime, key);
                  })));
}

void LoginSync::handleAbbrsPage(const APIGetAbbrResponse& response, int64_t lowerBound,
                                int64_t requestTime, const std::optional<std::string>& sentKey) {
  bool dropped = false;
  bool stored = sharedRealm().write([&] {
    for (const auto& abbr : response.abbrs) dropped |= AbbrV3::upsertFromJSON(abbr).writeDropped();
  });
  // As with notes, a failed or partly dropped page leaves the stored time unchanged.
  if (!stored || dropped) return;

  switch (nextPage(response.lastEvaluatedKey, sentKey)) {
    case NextPage::follows:
      fetchAbbrs(lowerBound, response.lastEvaluatedKey, requestTime, false);
      return;
    case NextPage::loops:
      return;
    case NextPage::none: {
      // The time is stored under whoever is signed in when the chain ends. Example: for user "u" a
      // complete chain sets dictionary["u"] to the first page's time, and the next sign-in asks
      // only for what changed after it.
      auto userID = signedInUserID();
      if (!userID) return;
      auto dictionary = lastUpdatedAbbrs();
      dictionary[*userID] = requestTime;
      UserDefaultUtil::setIntDictionary(dictionary, UserDefaultUtil::Key::lastUpdatedAbbrs);
      return;
    }
  }
}

}  // namespace pv
