// Sync after sign-in from the fake backend on loopback into an empty store:
// 10,000 notes in pages of 100 and 10,000 abbreviations in pages of 100,
// timed from the sign-in to the last page of both stored.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "model/defaults/UserDefaultUtil.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/store/Database.h"
#include "model/workspaces/Workspace.h"
#include "platform/Services.h"
#include "platform/memory/MemoryKeychain.h"
#include "platform/memory/MemoryRealtimeDatabase.h"
#include "support/backend/EventLoop.h"
#include "support/backend/FakeBackend.h"
#include "sync/LoginSync.h"

namespace pv {
namespace {

// Sets both the number of notes and the number of abbreviations given to the backend, and the
// counts checked after each sync.
constexpr int kCount = 10'000;

// Note i gets id note-i and updated_at 1'700'000'100 + i, so no two notes share an update time.
// Its one chip has id v-note-i.
Json note(int i) {
  std::string id = "note-" + std::to_string(i);
  return {{"id", id},
          {"title", "Note " + std::to_string(i)},
          {"workspace_id", "w1"},
          {"created_at", 1'700'000'000},
          {"updated_at", 1'700'000'100 + i},
          {"content",
           {{"type", "doc"},
            {"content",
             {{{"type", "paragraph"},
               {"attrs", {{"textAlign", "left"}}},
               {"content",
                {{{"type", "text"}, {"text", "Hello, thank you for your message about "}},
                 {{"type", "customButton"},
                  {"attrs",
                   {{"id", "v-" + id},
                    {"title", "Order"},
                    {"class", "custom-button"},
                    {"data", {{"type", "single_line_field"}, {"default_value", "the order"}}}}}},
                 {{"type", "text"},
                  {"marks", {{{"type", "bold"}}}},
                  {"text", ". We are sorry for the delay."}}}}},
              {{"type", "paragraph"},
               {"content", {{{"type", "text"}, {"text", "Kind regards, the support team"}}}}}}}}}};
}

// Abbreviation i points at note-i and has text "ab" followed by i. For example, i = 42 gives ab42,
// so every text differs.
Json abbr(int i) {
  return {{"id", "abbr-" + std::to_string(i)},
          {"note_id", "note-" + std::to_string(i)},
          {"workspace_id", "w1"},
          {"text", "ab" + std::to_string(i)},
          {"updated_at", 1'700'000'100 + i},
          {"user_id", "user-1"}};
}

// Setup stays outside the timed loop. With 100 items per page, each of the two kinds of data takes
// 10,000 / 100 = 100 pages.
void BM_SyncAfterSignIn(benchmark::State& state) {
  test::ensureApplication();
  MemoryKeychain keychain;
  keychain.items = {{"uid", "user-1"}, {"accessToken", "bench-token"}};
  // The keychain is registered by address and unregistered at the end, before this local goes out
  // of scope.
  services::setKeychain(&keychain);

  test::FakeBackend backend;
  backend.setPageSize(100);
  backend.setWorkspaces({{{"id", "w1"},
                          {"updated_at", 100},
                          {"display_name", "Team"},
                          {"plan", "free"},
                          {"created_by", "user-1"},
                          {"created_at", 100},
                          {"current_storage", 0}}});
  std::vector<Json> notes, abbrs;
  for (int i = 0; i < kCount; ++i) {
    notes.push_back(note(i));
    abbrs.push_back(abbr(i));
  }
  backend.setNotes("w1", std::move(notes));
  backend.setAbbrs(std::move(abbrs));
  MemoryRealtimeDatabase realtime;

  double notesSeconds = 0, abbrsSeconds = 0;
  for (auto _ : state) {
    // The untimed reset empties the four tables in one write, drops the abbreviation cursor and
    // creates a new LoginSync. Each iteration therefore starts from an empty store, like the
    // first.
    state.PauseTiming();
    sharedRealm().write([] {
      for (const char* table : {"NoteV3", "AbbrV3", "Workspace", "WorkspaceMembership"})
        sharedRealm().sql().exec(std::string("DELETE FROM ") + table);
    });
    // This removal is required: the wait below treats the presence of this dictionary as the end
    // of the abbreviation sync, so a value left over would end it at once.
    UserDefaultUtil::remove(UserDefaultUtil::Key::lastUpdatedAbbrs);
    auto sync = std::make_unique<LoginSync>(realtime);
    state.ResumeTiming();

    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    std::optional<Clock::time_point> notesDone, abbrsDone;
    // This call only starts the sync. The pages arrive and are stored while waitUntil pumps
    // events.
    sync->handleLoginState(true);
    auto lastLook = Clock::now();
    bool finished = test::waitUntil(
        [&] {
          // Looking costs a store read and a defaults read: not on every event.
          auto now = Clock::now();
          // Checks at most once every 5 ms, so each recorded finish time can lag the real finish
          // by up to that interval.
          if (now - lastLook < std::chrono::milliseconds(5)) return false;
          lastLook = now;
          if (!notesDone) {
            auto workspace = Workspace::fetchObject("w1");
            // Notes count as done once workspace w1 exists with a nonzero lastUpdatedAt. The reset
            // above deleted the Workspace table, so it starts out absent.
            if (workspace && workspace->lastUpdatedAt != 0) notesDone = Clock::now();
          }
          if (!abbrsDone &&
              UserDefaultUtil::getIntDictionary(UserDefaultUtil::Key::lastUpdatedAbbrs))
            abbrsDone = Clock::now();
          return notesDone && abbrsDone;
        },
        60'000);
    // Both tables must hold exactly kCount rows. On any failure the loop ends, and the counters
    // keep only the iterations that completed.
    if (!finished || NoteV3::countObjects() != kCount || AbbrV3::countObjects() != kCount) {
      state.SkipWithError("the sync did not store everything");
      break;
    }
    // Both durations run from the same start, so they overlap rather than add up.
    notesSeconds += std::chrono::duration<double>(*notesDone - start).count();
    abbrsSeconds += std::chrono::duration<double>(*abbrsDone - start).count();
  }
  // kAvgIterations divides each summed time by the iteration count, giving the mean seconds per
  // sync.
  state.counters["notes_s"] = benchmark::Counter(notesSeconds, benchmark::Counter::kAvgIterations);
  state.counters["abbrs_s"] = benchmark::Counter(abbrsSeconds, benchmark::Counter::kAvgIterations);
  services::setKeychain(nullptr);
}
// Wall time is used because the sync proceeds through events and other threads, not just CPU time
// on this one. Three iterations keep the runs of 20,000 stored items short.
BENCHMARK(BM_SyncAfterSignIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace pv
