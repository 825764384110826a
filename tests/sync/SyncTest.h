/*
 * Provides shared fixtures for the sync tests: JSON builders for workspaces, memberships, notes
 * and abbreviations, plus the SyncTest fixture. The builders give complete records with defaults,
 * so a test overrides only the fields it checks. SyncTest adds an in-memory realtime database to
 * NetworkTest's setup and builds a LoginSync over it. That sync is destroyed before the network
 * layer is torn down.
 */
#pragma once

#include <string>

#include "model/defaults/UserDefaultUtil.h"
#include "model/document/JsonReader.h"
#include "network/NetworkTest.h"
#include "platform/memory/MemoryRealtimeDatabase.h"
#include "sync/LoginSync.h"

namespace pv::test {

inline Json workspaceJSON(const std::string& id, int64_t updatedAt = 100) {
  return {{"id", id},
          {"updated_at", updatedAt},
          {"display_name", "Team " + id},
          {"plan", "free"},
          {"created_by", "user-1"},
          {"created_at", 100},
          {"current_storage", 0}};
}

inline Json membershipJSON(const std::string& workspaceID, int64_t updatedAt = 100,
                           const std::string& role = "editor") {
  return {{"workspace_id", workspaceID}, {"role", role},     {"updated_at", updatedAt},
          {"user_id", "user-1"},         {"email", "a@b.c"}, {"workspace_order_index", 0}};
}

// The content is a doc holding one paragraph with one text node whose text is the id. Tests can
// rewrite that node to make large notes.
inline Json noteJSON(const std::string& id, const std::string& workspaceID, int64_t updatedAt = 100,
                     const std::string& title = "Note") {
  return {
      {"id", id},
      {"title", title},
      {"workspace_id", workspaceID},
      {"created_at", 10},
      {"updated_at", updatedAt},
      {"content",
       {{"type", "doc"},
        {"content", {{{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", id}}}}}}}}}};
}

// An empty text means "ab" + id, so this builder never produces an abbreviation with empty text.
inline Json abbrJSON(const std::string& id, int64_t updatedAt = 100, const std::string& text = "",
                     const std::string& userID = "user-1") {
  return {{"id", id},
          {"note_id", "note-" + id},
          {"workspace_id", "w1"},
          {"text", text.empty() ? "ab" + id : text},
          {"updated_at", updatedAt},
          {"user_id", userID}};
}

// A signed-in user, the fake backend, an in-memory realtime database and
// the sync under test.
class SyncTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    // Clears any stored lastUpdatedAbbrs value so it does not carry from one test into the next.
    UserDefaultUtil::remove(UserDefaultUtil::Key::lastUpdatedAbbrs);
    sync = std::make_unique<LoginSync>(realtime);
  }
  void TearDown() override {
    sync.reset();
    // Requests still in flight are cancelled now; Qt's network thread must
    // be done with them before the process ends, or it may crash on exit.
    spin(50);
    NetworkTest::TearDown();
  }

  // Declared before sync, so it is destroyed after it, even when TearDown does not run.
  MemoryRealtimeDatabase realtime;
  std::unique_ptr<LoginSync> sync;
};

}  // namespace pv::test
