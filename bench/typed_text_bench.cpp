// One typed character through the abbreviation watcher, against a store of
// 1,000 to 100,000 of the user's abbreviations, and the "uid" read that every
// handled key makes, through the in-memory and the real keychain. Under the
// table it prints how the cost of a character grows from 1,000 to 100,000
// (with --benchmark_repetitions, from the medians).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "expansion/AbbreviationWatcher.h"
#include "model/notes/AbbrV3.h"
#include "model/signin/AuthManager.h"
#include "model/store/Database.h"
#include "model/text/Hangul.h"
#include "platform/Services.h"
#include "platform/linux/SecretKeychain.h"
#include "platform/memory/ManualClock.h"
#include "platform/memory/MemoryKeychain.h"
#include "support/BenchSummary.h"

namespace pv {
namespace {

const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";

std::string randomWord(std::mt19937& random, int shortest, int longest) {
  std::string word;
  int length = shortest + static_cast<int>(random() % (longest - shortest + 1));
  for (int i = 0; i < length; ++i) word += kLetters[random() % 26];
  return word;
}

std::string userOf(int64_t size) { return "user-" + std::to_string(size); }

// Each size has a user of its own with that many abbreviations, so that the
// 100,000 case also runs against the largest table.
void populate(int64_t size) {
  static std::set<int64_t> done;
  if (!done.insert(size).second) return;
  std::mt19937 random(static_cast<unsigned>(size));
  sharedRealm().write([&] {
    for (int64_t i = 0; i < size; ++i) {
      AbbrV3 abbr;
      abbr.userID = userOf(size);
      abbr.text = randomWord(random, 3, 8);
      abbr.decomposedText = decomposeHangul(abbr.text);
      abbr.saveObject();
    }
  });
}

// Random words of 1 to 8 letters, each followed by a space: a user typing text.
std::vector<std::string> typedStream() {
  std::mt19937 random(11);
  std::vector<std::string> stream;
  while (stream.size() < 10000) {
    for (char c : randomWord(random, 1, 8)) stream.push_back(std::string(1, c));
    stream.push_back(" ");
  }
  return stream;
}

// Types the stream key by key, 0.15 s apart, with the keychain behind the
// sign-in store.
void typeStream(benchmark::State& state, Keychain& keychain) {
  ManualClock clock;
  services::setKeychain(&keychain);
  services::setClock(&clock);
  AbbreviationWatcher watcher(nullptr);
  static const std::vector<std::string> stream = typedStream();
  size_t next = 0;
  for (auto _ : state) {
    clock.advance(0.15);
    watcher.handleTypedText(stream[next++ % stream.size()]);
  }
  services::setKeychain(nullptr);
  services::setClock(nullptr);
}

void BM_HandleTypedText(benchmark::State& state) {
  populate(state.range(0));
  MemoryKeychain keychain;
  keychain.items[AuthManager::kUID] = userOf(state.range(0));
  typeStream(state, keychain);
}

// The worst character: the first letter after a reset, whose prefix holds
// one in 26 of the user's abbreviations.
void BM_FirstLetterAfterReset(benchmark::State& state) {
  populate(state.range(0));
  MemoryKeychain keychain;
  keychain.items[AuthManager::kUID] = userOf(state.range(0));
  ManualClock clock;
  services::setKeychain(&keychain);
  services::setClock(&clock);
  AbbreviationWatcher watcher(nullptr);
  size_t next = 0;
  for (auto _ : state) {
    clock.advance(0.15);
    watcher.typedBuffer.clear();
    watcher.handleTypedText(std::string(1, kLetters[next++ % 26]));
  }
  services::setKeychain(nullptr);
  services::setClock(nullptr);
}

void BM_UidReadMemoryKeychain(benchmark::State& state) {
  MemoryKeychain keychain;
  keychain.items[AuthManager::kUID] = "user";
  services::setKeychain(&keychain);
  for (auto _ : state) benchmark::DoNotOptimize(AuthManager::shared().value(AuthManager::kUID));
  services::setKeychain(nullptr);
}

// Needs a Secret Service: run under scripts/with-test-session. Arg 0: a new
// keychain object per read, so every read is a round trip to the Secret
// Service (and starts watching its signals); arg 1: one keychain object,
// whose reads after the first come from what it kept.
void BM_UidReadSecretKeychain(benchmark::State& state) {
  const std::string service = "com.sample.tesk.NewPravikMac.bench";
  auto keychain = std::make_unique<SecretKeychain>(service);
  if (!keychain->write("user", AuthManager::kUID)) {
    state.SkipWithError("no Secret Service (run under scripts/with-test-session)");
    return;
  }
  bool fresh = state.range(0) == 0;
  for (auto _ : state) {
    if (fresh) keychain = std::make_unique<SecretKeychain>(service);
    auto uid = keychain->read(AuthManager::kUID);
    if (!uid.ok() || !uid.value()) {
      state.SkipWithError("uid not read back");
      break;
    }
  }
  keychain->remove(AuthManager::kUID);
}

// A typed character with the real keychain behind the sign-in store.
void BM_HandleTypedTextSecretKeychain(benchmark::State& state) {
  populate(state.range(0));
  SecretKeychain keychain("com.sample.tesk.NewPravikMac.bench");
  if (!keychain.write(userOf(state.range(0)), AuthManager::kUID)) {
    state.SkipWithError("no Secret Service (run under scripts/with-test-session)");
    return;
  }
  typeStream(state, keychain);
  keychain.remove(AuthManager::kUID);
}

[[maybe_unused]] const bool kGrowthSummary =
    bench::addSummary([](const bench::Runs& runs, std::ostream& out) {
      auto small = bench::medianTime(runs, "BM_HandleTypedText", "abbrs:1000");
      auto large = bench::medianTime(runs, "BM_HandleTypedText", "abbrs:100000");
      if (!small || !large || *small <= 0) return;
      out << "Growth per typed character, 100,000 vs 1,000 abbreviations: " << std::fixed
          << std::setprecision(2) << *large / *small << " times\n";
    });

BENCHMARK(BM_HandleTypedText)
    ->ArgName("abbrs")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstLetterAfterReset)
    ->ArgName("abbrs")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UidReadMemoryKeychain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UidReadSecretKeychain)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandleTypedTextSecretKeychain)
    ->ArgName("abbrs")
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pv
