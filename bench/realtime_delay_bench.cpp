// The delay from a note written into the Firestore emulator over REST, as
// the backend writes it, to the call of its query listener's handler.
// Runs against $FIRESTORE_EMULATOR_HOST, else an emulator of its own; needs
// a display (run it inside scripts/with-test-session).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

#include "support/firestore/FirestoreEmulatorProcess.h"
#include "support/firestore/FirestoreRest.h"
#include "support/qt/EventLoop.h"
#include "support/web/WebApplication.h"
#include "web/FirestoreRealtimeDatabase.h"

namespace pv {
namespace {

using Clock = std::chrono::steady_clock;

void BM_NoteWrittenToSnapshotHandler(benchmark::State& state) {
  test::ensureWebApplication();
  test::FirestoreEmulatorProcess own;
  std::string emulator = test::sessionEmulatorHost();
  if (emulator.empty()) {
    if (!own.start()) {
      state.SkipWithError("no Firestore emulator");
      return;
    }
    emulator = own.hostPort();
  }
  auto address = parseHostPort(emulator);
  FirestoreRealtimeDatabase database(
      CloudServicesConfiguration{"pv-bench", "placeholder", address->first, address->second});
  test::FirestoreRestClient client(emulator, "pv-bench");
  DocumentPath notes{"workspaces", test::uniqueID("bench"), "notes"};

  int delivered = 0;
  int snapshots = 0;
  Clock::time_point arrival;
  auto registration = database.addQueryListener(
      notes, "updated_at", 1000, [&](const std::optional<QuerySnapshot>& snapshot, const auto&) {
        ++snapshots;
        if (!snapshot) return;
        for (const auto& change : snapshot->changes) {
          if (change.kind == DocumentChange::Kind::added) ++delivered;
        }
        arrival = Clock::now();
      });
  if (!test::waitUntil([&] { return snapshots > 0; }, 30000)) {
    state.SkipWithError("the listener never started");
    return;
  }

  std::vector<double> delays;
  for (auto _ : state) {
    int expected = delivered + 1;
    DocumentPath note = notes;
    note.push_back("note-" + std::to_string(expected));
    auto start = Clock::now();
    if (!client.setDocument(note, {{"updated_at", 2000 + expected}, {"title", "benchmark note"}})) {
      state.SkipWithError("the write failed");
      return;
    }
    if (!test::waitUntil([&] { return delivered >= expected; }, 10000)) {
      state.SkipWithError("a note never arrived");
      return;
    }
    double seconds = std::chrono::duration<double>(arrival - start).count();
    delays.push_back(seconds * 1000);
    state.SetIterationTime(seconds);
  }
  std::sort(delays.begin(), delays.end());
  state.counters["median_ms"] = delays[delays.size() / 2];
  state.counters["p95_ms"] = delays[delays.size() * 95 / 100];
  state.counters["max_ms"] = delays.back();
}
BENCHMARK(BM_NoteWrittenToSnapshotHandler)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pv
