#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "network/APIError.h"
#include "network/EndpointResponses.h"
#include "network/Single.h"
#include "platform/RealtimeDatabase.h"

namespace pv {

// Brings the local store up to date with the backend each time the user
// becomes signed in, and keeps it so through the realtime listeners until
// sign-out. The application delegate owns one and forwards to it; every
// member runs on the main thread.
class LoginSync {
 public:
  explicit LoginSync(RealtimeDatabase& database);
  ~LoginSync();
  LoginSync(const LoginSync&) = delete;
  LoginSync& operator=(const LoginSync&) = delete;

  // The subscriber of the sign-in state: false to true starts the sync,
  // false stops the listeners.
  void handleLoginState(bool value);

  // Memberships, then workspaces and their notes.
  void uploadMemberships();
  void handleMembershipsResponse(const APIUpdateMultipleMembershipsResponse& response);
  void handleMembershipsFailure(const APIError& error);
  void fetchWorkspaces();
  void handleWorkspacesResponse(const GetWorkspacesResponse& response, const std::string& userID);
  // `requestTime` is when the workspace's first page was asked for; it
  // becomes the workspace's lastUpdatedAt once its last page is stored.
  // `sentKey` is the paging key this page was asked with.
  void handleNotesPage(const APIGetMultipleNotesResponse& response, const std::string& workspaceID,
                       int64_t lowerBound, int64_t requestTime,
                       const std::optional<std::string>& sentKey);

  // Abbreviations changed since the last complete fetch.
  void fetchAbbrsSinceLastUpdate();
  void fetchAbbrs(int64_t lowerBound, const std::optional<std::string>& key, int64_t requestTime,
                  bool firstPage);
  void handleAbbrsPage(const APIGetAbbrResponse& response, int64_t lowerBound, int64_t requestTime,
                       const std::optional<std::string>& sentKey);

  // Realtime listeners.
  void listenToUserDocument(const std::optional<std::string>& userID);
  void handleUserDocumentSnapshot(const std::optional<DocumentSnapshot>& snapshot,
                                  const std::optional<std::string>& error, int64_t startTime);
  void listenToWorkspaceNotes(const std::string& workspaceID);
  void handleNoteChanges(const std::optional<QuerySnapshot>& snapshot,
                         const std::optional<std::string>& error);
  void stopAllListeners();

  bool lastLoginValue() const { return lastLoginValue_; }
  const std::shared_ptr<ListenerRegistration>& userListener() const { return userListener_; }
  const std::map<std::string, std::shared_ptr<ListenerRegistration>>& workspaceGroupListener()
      const {
    return workspaceGroupListener_;
  }

 private:
  // Answers and snapshots hold this weakly: once it is gone they do nothing.
  template <typename F>
  auto weakly(F f) {
    return [alive = std::weak_ptr<int>(alive_), f = std::move(f)](auto&&... args) {
      if (alive.lock()) f(std::forward<decltype(args)>(args)...);
    };
  }
  void fetchNotesPage(const std::string& workspaceID, int64_t lowerBound, int64_t requestTime,
                      const std::optional<std::string>& key);

  RealtimeDatabase& database_;
  bool lastLoginValue_ = false;
  SingleSubscriptionBag bag_;
  std::shared_ptr<ListenerRegistration> userListener_;
  std::map<std::string, std::shared_ptr<ListenerRegistration>> workspaceGroupListener_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace pv
