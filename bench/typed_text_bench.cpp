// One typed character through the abbreviation watcher, against a store of
// 1,000 to 100,000 of the user's abbreviations, and the "uid" read that every
// handled key makes, through the in-memory and the real keychain. Under the
// table it prints how the cost of a character grows from 1,000 to 100,000,
// from the sizes timed in turn in one process and in instructions counted by
// callgrind (where valgrind is installed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "expansion/AbbreviationWatcher.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/signin/AuthManager.h"
#include "model/store/Database.h"
#include "model/text/Hangul.h"
#include "platform/Services.h"
#include "platform/linux/SecretKeychain.h"
#include "platform/memory/ManualClock.h"
#include "platform/memory/MemoryKeychain.h"
#include "support/BenchSummary.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define PV_HAVE_CALLGRIND 1
#endif

namespace pv {
namespace {

const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
// What the stream types: every letter but 'q'. Each bulk abbreviation holds a
// 'q', so none is ever typed, while all of them still spread through the same
// index range as the typed words; every match is one of the fixed ones below,
// alike at every size.
const char kTypedLetters[] = "abcdefghijklmnoprstuvwxyz";
constexpr int kTypedLetterCount = 25;
constexpr size_t kFixedCount = 40;
// One typed word in this many is a fixed abbreviation.
constexpr int kFixedEvery = 10;

std::string randomWord(std::mt19937& random, int shortest, int longest, const char* letters,
                       int letterCount) {
  std::string word;
  int length = shortest + static_cast<int>(random() % (longest - shortest + 1));
  for (int i = 0; i < length; ++i) word += letters[random() % letterCount];
  return word;
}

std::string bulkWord(std::mt19937& random) {
  std::string word = randomWord(random, 3, 8, kLetters, 26);
  word[random() % word.size()] = 'q';
  return word;
}

std::string typedWord(std::mt19937& random) {
  return randomWord(random, 1, 8, kTypedLetters, kTypedLetterCount);
}

// The abbreviations every size holds, each with a note of its own, so that
// typing one runs the whole match: the note's fetch and its publishing.
struct FixedAbbreviation {
  std::string text;
  std::string noteID;
};

const std::vector<FixedAbbreviation>& fixedAbbreviations() {
  static const std::vector<FixedAbbreviation> fixed = [] {
    std::mt19937 random(7);
    std::set<std::string> texts;
    while (texts.size() < kFixedCount)
      texts.insert(randomWord(random, 3, 6, kTypedLetters, kTypedLetterCount));
    std::vector<FixedAbbreviation> result;
    sharedRealm().write([&] {
      for (const auto& text : texts) {
        NoteV3 note;
        note.contentJSONString =
            R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"The note of )" +
            text + R"( with a sentence or two of text in it."}]}]})";
        note.saveObject();
        result.push_back({text, note.id});
      }
    });
    return result;
  }();
  return fixed;
}

std::string userOf(int64_t size) { return "user-" + std::to_string(size); }

void saveAbbreviation(int64_t size, const std::string& text, const std::string& noteID) {
  AbbrV3 abbr;
  abbr.userID = userOf(size);
  abbr.text = text;
  abbr.decomposedText = decomposeHangul(text);
  if (!noteID.empty()) abbr.noteID = noteID;
  abbr.saveObject();
}

// Each size has a user of its own with that many abbreviations, so that the
// 100,000 case also runs against the largest table.
void populate(int64_t size) {
  static std::set<int64_t> done;
  if (!done.insert(size).second) return;
  const auto& fixed = fixedAbbreviations();
  std::mt19937 random(static_cast<unsigned>(size));
  sharedRealm().write([&] {
    for (const auto& abbr : fixed) saveAbbreviation(size, abbr.text, abbr.noteID);
    for (int64_t i = static_cast<int64_t>(fixed.size()); i < size; ++i)
      saveAbbreviation(size, bulkWord(random), "");
  });
}

// Words of 1 to 8 letters, each followed by a space, one in ten of them a
// fixed abbreviation: a user typing text. The same stream at every size.
std::vector<std::string> typedStream() {
  const auto& fixed = fixedAbbreviations();
  std::mt19937 random(11);
  std::vector<std::string> stream;
  for (size_t words = 0; stream.size() < 10000; ++words) {
    std::string word = words % kFixedEvery == kFixedEvery - 1
                           ? fixed[(words / kFixedEvery) % fixed.size()].text
                           : typedWord(random);
    for (char c : word) stream.push_back(std::string(1, c));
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
  int64_t matches = 0;
  for (auto _ : state) {
    clock.advance(0.15);
    const std::string& key = stream[next++ % stream.size()];
    watcher.handleTypedText(key);
    // Only a match empties the buffer on a letter.
    if (key != " " && watcher.typedBuffer.empty()) ++matches;
  }
  // Shows that every size ran the same workload.
  state.counters["matches/key"] =
      benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kAvgIterations);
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

// The growth from 1,000 to 100,000 abbreviations, measured so that two runs
// agree: every size types blocks of the same stream in one process, one
// size after another, the order turning each round, so that each round's
// sizes meet the same load on the machine. The figure is the median of the
// rounds' ratios, with their quartiles beside it.
constexpr int kGrowthRounds = 31;
constexpr int kGrowthBlockKeys = 3000;

class Typist {
 public:
  explicit Typist(int64_t size) : watcher_(nullptr) {
    populate(size);
    keychain_.items[AuthManager::kUID] = userOf(size);
  }

  // Microseconds per key over the next `keys` keys of the stream.
  double typeBlock(int keys) {
    static const std::vector<std::string> stream = typedStream();
    services::setKeychain(&keychain_);
    services::setClock(&clock_);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < keys; ++i) {
      clock_.advance(0.15);
      watcher_.handleTypedText(stream[next_++ % stream.size()]);
    }
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    services::setKeychain(nullptr);
    services::setClock(nullptr);
    return took.count() / keys;
  }

 private:
  MemoryKeychain keychain_;
  ManualClock clock_;
  AbbreviationWatcher watcher_;
  size_t next_ = 0;
};

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  double at = q * double(values.size() - 1);
  size_t below = static_cast<size_t>(at);
  size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (at - double(below));
}

void BM_GrowthInterleaved(benchmark::State& state) {
  const std::vector<int64_t> sizes = {1000, 10000, 100000};
  std::vector<std::unique_ptr<Typist>> typists;
  for (int64_t size : sizes) typists.push_back(std::make_unique<Typist>(size));
  // Past the first queries' page reads.
  for (auto& typist : typists) typist->typeBlock(kGrowthBlockKeys);
  std::vector<std::vector<double>> perKey(sizes.size());
  std::vector<double> growth;
  for (auto _ : state) {
    for (int round = 0; round < kGrowthRounds; ++round) {
      std::vector<double> took(sizes.size());
      for (size_t k = 0; k < sizes.size(); ++k) {
        size_t which = (k + static_cast<size_t>(round)) % sizes.size();
        took[which] = typists[which]->typeBlock(kGrowthBlockKeys);
      }
      for (size_t k = 0; k < sizes.size(); ++k) perKey[k].push_back(took[k]);
      growth.push_back(took.back() / took.front());
    }
  }
  for (size_t k = 0; k < sizes.size(); ++k) {
    std::string name = "us/key:" + std::to_string(sizes[k]);
    state.counters[name] = quantile(perKey[k], 0.5);
  }
  state.counters["growth"] = quantile(growth, 0.5);
  state.counters["growth_q1"] = quantile(growth, 0.25);
  state.counters["growth_q3"] = quantile(growth, 0.75);
  state.counters["growth_min"] = quantile(growth, 0);
  state.counters["growth_max"] = quantile(growth, 1);
}

// The same growth in instructions, which callgrind counts alike in every
// run whatever else the machine does: the program runs this benchmark
// again under valgrind, which counts one block of keys at each size.
constexpr int kCountedKeys = 3000;

void countInstructionsUnderValgrind() {
#ifdef PV_HAVE_CALLGRIND
  for (int64_t size : {int64_t(1000), int64_t(100000)}) {
    Typist typist(size);
    // Past the first queries' page reads, as the timed blocks are.
    typist.typeBlock(kCountedKeys);
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    typist.typeBlock(kCountedKeys);
    CALLGRIND_TOGGLE_COLLECT;
    std::string name = "abbrs:" + std::to_string(size);
    CALLGRIND_DUMP_STATS_AT(name.c_str());
  }
#endif
}

// The instructions of each dump in callgrind's output files, by the name
// the dump was given.
std::map<std::string, double> countsOfDumps(const std::filesystem::path& dir) {
  std::map<std::string, double> counts;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream file(entry.path());
    std::string name;
    for (std::string line; std::getline(file, line);) {
      const std::string trigger = "desc: Trigger: Client Request: ";
      if (line.rfind(trigger, 0) == 0) name = line.substr(trigger.size());
      if (line.rfind("summary: ", 0) == 0 && !name.empty())
        counts[name] = std::stod(line.substr(9));
    }
  }
  return counts;
}

void BM_GrowthInstructions(benchmark::State& state) {
#ifdef PV_HAVE_CALLGRIND
  if (RUNNING_ON_VALGRIND) {
    countInstructionsUnderValgrind();
    for (auto _ : state) {
    }
    return;
  }
#endif
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
    state.SkipWithError("valgrind is not installed");
    return;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "pravik-callgrind-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no folder for callgrind's files");
    return;
  }
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string command = "valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file='" +
                        dir + "/out' '" + self +
                        "' --benchmark_filter='^BM_GrowthInstructions/' >/dev/null 2>&1";
  std::map<std::string, double> counts;
  for (auto _ : state) {
    if (std::system(command.c_str()) == 0) counts = countsOfDumps(dir);
  }
  std::filesystem::remove_all(dir);
  if (!counts.count("abbrs:1000") || !counts.count("abbrs:100000")) {
    state.SkipWithError("callgrind counted nothing");
    return;
  }
  state.counters["Ir/key:1000"] = counts["abbrs:1000"] / kCountedKeys;
  state.counters["Ir/key:100000"] = counts["abbrs:100000"] / kCountedKeys;
  state.counters["growth"] = counts["abbrs:100000"] / counts["abbrs:1000"];
}

[[maybe_unused]] const bool kGrowthSummary =
    bench::addSummary([](const bench::Runs& runs, std::ostream& out) {
      for (const auto& run : runs) {
        if (run.run_name.function_name != "BM_GrowthInterleaved" || run.error_occurred) continue;
        auto counter = [&](const char* name) { return run.counters.at(name).value; };
        out << std::fixed << std::setprecision(2)
            << "Growth per typed character, 100,000 vs 1,000 abbreviations: " << counter("growth")
            << " times (median of " << kGrowthRounds << " interleaved rounds; quartiles "
            << counter("growth_q1") << " to " << counter("growth_q3") << ", range "
            << counter("growth_min") << " to " << counter("growth_max") << "); per key "
            << counter("us/key:1000") << " / " << counter("us/key:10000") << " / "
            << counter("us/key:100000") << " us\n";
      }
      for (const auto& run : runs) {
        // Under valgrind the run counts, and has no figures of its own.
        if (run.run_name.function_name != "BM_GrowthInstructions" || run.error_occurred ||
            !run.counters.count("growth"))
          continue;
        auto counter = [&](const char* name) { return run.counters.at(name).value; };
        out << std::fixed << std::setprecision(2)
            << "Growth in instructions per typed character, 100,000 vs 1,000 abbreviations: "
            << counter("growth") << " times (callgrind; " << std::setprecision(0)
            << counter("Ir/key:1000") << " / " << counter("Ir/key:100000")
            << " instructions per key)\n";
      }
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
BENCHMARK(BM_GrowthInterleaved)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowthInstructions)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UidReadMemoryKeychain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UidReadSecretKeychain)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandleTypedTextSecretKeychain)
    ->ArgName("abbrs")
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pv
