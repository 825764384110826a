/*
 * Keeps the store current while the user is signed in, through realtime listeners. One listener
 * watches the user's document and applies workspace, membership or abbreviation actions that are
 * newer than the listener itself. One listener per workspace watches its notes collection from the
 * listener's start time and writes each burst of changes in a single transaction. Both raise
 * dataDidChange so that observers reread the store, and stopAllListeners removes every
 * registration.
 */
#include <iostream>

#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/state/GlobalVariables.h"
#include "model/store/Database.h"
#include "model/workspaces/Workspace.h"
#include "model/workspaces/WorkspaceMembership.h"
#include "platform/Services.h"
#include "sync/LoginSync.h"

namespace pv {
namespace {

// A note's whole print can run to megabytes; its line stops after this.
constexpr size_t kMaxLoggedNoteBytes = 2000;

std::string loggedNote(const Json& data) {
  // The replace handler turns invalid UTF-8 into replacement characters instead of letting dump
  // throw.
  std::string text = data.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() <= kMaxLoggedNoteBytes) return text;
  size_t cut = kMaxLoggedNoteBytes;
  // Not inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

void LoginSync::listenToUserDocument(const std::optional<std::string>& userID) {
  // Without a user, any old listener is removed and no new one is added.
  if (!userID) {
    if (userListener_) userListener_->remove();
    userListener_.reset();
    return;
  }
  // Snapshots whose updated_at is not after this time are ignored, so the first snapshot of an
  // existing document does not replay an old action.
  int64_t startTime = services::nowSeconds();
  // Removing the previous registration keeps at most one user listener.
  if (userListener_) userListener_->remove();
  userListener_ = database_.addDocumentListener(
      {"users", *userID}, weakly([this, startTime](const std::optional<DocumentSnapshot>& snapshot,
                                                   const std::optional<std::string>& error) {
        handleUserDocumentSnapshot(snapshot, error, startTime);
      }));
}

void LoginSync::handleUserDocumentSnapshot(const std::optional<DocumentSnapshot>& snapshot,
                                           const std::optional<std::string>& error,
                                           int64_t startTime) {
  if (error || !snapshot || !snapshot->exists) return;
  Json data = jsonread::parseObject(snapshot->dataJSON);
  if (data.empty()) return;

  auto updatedAt = data.find("updated_at");
  auto time = updatedAt == data.end() ? std::nullopt : jsonread::exactInteger(*updatedAt);
  // updated_at must be an exact integer greater than startTime; a time equal to it counts as old.
  if (!time || *time <= startTime) return;
  auto action = jsonread::string(data, "action");
  if (!action) return;

  // Unknown actions are ignored. Only update_abbr raises dataDidChange, and not when "abbrs" is
  // missing or is not an array of objects.
  if (*action == "create_workspace") {
    if (const Json* workspace = jsonread::object(data, "workspace"))
      Workspace::upsertFromJSON(*workspace);
  } else if (*action == "update_membership") {
    if (const Json* membership = jsonread::object(data, "membership"))
      WorkspaceMembership::upsertFromJSON(*membership, false);
  } else if (*action == "update_abbr") {
    const Json* abbrs = jsonread::arrayOfObjects(data, "abbrs");
    if (!abbrs) return;
    for (const auto& abbr : *abbrs) AbbrV3::upsertFromJSON(abbr);
    dataDidChange().raise();
  }
}

void LoginSync::listenToWorkspaceNotes(const std::string& workspaceID) {
  // A workspace that already has a listener keeps it, so a repeated sync adds no duplicate.
  if (workspaceGroupListener_.count(workspaceID)) return;
  int64_t startTime = services::nowSeconds();
  workspaceGroupListener_[workspaceID] =
      database_.addQueryListener({"workspaces", workspaceID, "notes"}, "updated_at", startTime,
                                 weakly([this](const std::optional<QuerySnapshot>& snapshot,
                                               const std::optional<std::string>& error) {
                                   handleNoteChanges(snapshot, error);
                                 }));
}

void LoginSync::handleNoteChanges(const std::optional<QuerySnapshot>& snapshot,
                                  const std::optional<std::string>& error) {
  if (error || !snapshot) return;
  // One transaction for the snapshot: a commit per note would hold the main
  // thread, and with it every expansion, for as long as a burst lasts.
  sharedRealm().write([&] {
    for (const auto& change : snapshot->changes) {
      Json data = jsonread::parseObject(change.dataJSON);
      std::cout << "NOTE COMING... " << loggedNote(data) << '\n';
      NoteV3::upsertFromJSON(data);
    }
  });
  std::cout.flush();
  // Raised after the transaction, so observers see the committed notes: once per change, and never
  // for an empty snapshot.
  for (size_t i = 0; i < snapshot->changes.size(); ++i) dataDidChange().raise();
}

// Called from the destructor as well. Clearing the map lets a later sign-in add fresh listeners
// for the same workspaces.
void LoginSync::stopAllListeners() {
  for (auto& [id, registration] : workspaceGroupListener_)
    if (registration) registration->remove();
  if (userListener_) userListener_->remove();
  workspaceGroupListener_.clear();
  userListener_.reset();
}

}  // namespace pv
