// The prefix lookup that runs on every typed key, against a scan of the
// user's abbreviations with the folded prefix compared in memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/notes/AbbrV3.h"
#include "model/text/CaseFold.h"
#include "model/text/Hangul.h"
#include "model/text/Utf8.h"

namespace pv {
namespace {

enum Script { kLatin = 0, kHangul = 1 };

std::string userOf(int64_t size) { return "user-" + std::to_string(size); }

std::string randomText(std::mt19937& random, Script script) {
  std::string text;
  if (script == kLatin) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int length = 3 + random() % 6;
    for (int i = 0; i < length; ++i) text += kLetters[random() % (sizeof kLetters - 1)];
  } else {
    int length = 2 + random() % 3;
    for (int i = 0; i < length; ++i) utf8::append(text, 0xAC00 + random() % 11172);
  }
  return text;
}

// Half of every user's abbreviations are Latin and half Hangul; each size
// adds its user and as many abbreviations of other users, so that the 1,000
// case runs against a small table and the 100,000 case against a large one.
const std::vector<std::string>& populate(int64_t size) {
  static std::map<int64_t, std::vector<std::string>> texts;
  auto& mine = texts[size];
  if (!mine.empty()) return mine;
  std::mt19937 random(static_cast<unsigned>(size));
  sharedRealm().write([&] {
    for (int64_t i = 0; i < 2 * size; ++i) {
      AbbrV3 abbr;
      bool isMine = i % 2 == 0;
      abbr.userID = isMine ? userOf(size) : "other-" + std::to_string(random() % 50);
      abbr.text = randomText(random, (i / 2) % 2 ? kHangul : kLatin);
      abbr.decomposedText = decomposeHangul(abbr.text);
      abbr.saveObject();
      if (isMine) mine.push_back(abbr.decomposedText);
    }
  });
  return mine;
}

// Typed prefixes of `length` characters of the user's stored texts (Hangul
// typed letter by letter, as its decomposed letters).
std::vector<std::string> prefixes(const std::vector<std::string>& texts, Script script,
                                  int length) {
  std::vector<std::string> result;
  for (const auto& text : texts) {
    bool hangul = static_cast<unsigned char>(text[0]) >= 0x80;
    if (hangul != (script == kHangul)) continue;
    size_t pos = 0;
    int count = 0;
    while (pos < text.size() && count < length) {
      bool valid;
      utf8::decode(text, pos, valid);
      ++count;
    }
    if (count == length) result.push_back(text.substr(0, pos));
    if (result.size() == 256) break;
  }
  return result;
}

void run(benchmark::State& state, bool indexed) {
  int64_t size = state.range(0);
  auto script = static_cast<Script>(state.range(1));
  int length = static_cast<int>(state.range(2));
  auto probes = prefixes(populate(size), script, length);
  std::string user = userOf(size);
  size_t next = 0, found = 0;
  for (auto _ : state) {
    const std::string& probe = probes[next++ % probes.size()];
    if (indexed) {
      auto result = AbbrV3::abbrsOfUser(user, probe);
      found += result.size();
      benchmark::DoNotOptimize(result);
    } else {
      std::string folded = foldCase(decomposeHangul(probe));
      std::vector<AbbrV3> result;
      for (auto& abbr : AbbrV3::query("userID = ? AND text != ''",
                                      [&](SQLite::Statement& s) { s.bind(1, user); })) {
        if (foldCase(abbr.decomposedText).rfind(folded, 0) == 0) result.push_back(std::move(abbr));
      }
      found += result.size();
      benchmark::DoNotOptimize(result);
    }
  }
  state.counters["matches"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_AbbrsOfUser(benchmark::State& state) { run(state, true); }
void BM_ScanBaseline(benchmark::State& state) { run(state, false); }

void arguments(benchmark::internal::Benchmark* b) {
  for (int64_t size : {1000, 10000, 100000}) {
    for (int script : {kLatin, kHangul}) {
      for (int length = 1; length <= 6; ++length) b->Args({size, script, length});
    }
  }
  b->ArgNames({"abbrs", "hangul", "prefix"})->Unit(benchmark::kMicrosecond);
}

// Sizes ascend, so each runs against the table as its own population left it.
BENCHMARK(BM_AbbrsOfUser)->Apply(arguments);
BENCHMARK(BM_ScanBaseline)->Apply(arguments)->MinTime(0.05);

}  // namespace
}  // namespace pv
