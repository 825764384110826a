// Storing one server note, already parsed, with its
// variables, committed alone or among 100 in one open write transaction.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/notes/NoteV3.h"
#include "model/store/Database.h"

namespace pv {
namespace {

// A few paragraphs of text with five chips: a single-line field, a
// multi-line field, options, a toggle and a date with three modifications.
Json realisticNote() {
  static const char* kContent = R"({"type":"doc","content":[
    {"type":"paragraph","attrs":{"textAlign":"left","indent":"0"},"content":[
      {"type":"text","text":"Hello "},
      {"type":"customButton","attrs":{"id":"v-name","title":"Name","class":"custom-button",
        "data":{"type":"single_line_field","default_value":"there"}}},
      {"type":"text","text":", thank you for your message about the delivery of your order. "},
      {"type":"text","marks":[{"type":"bold"}],"text":"We are sorry for the delay."}]},
    {"type":"paragraph","attrs":{"textAlign":"left","indent":"0"},"content":[
      {"type":"text","text":"Your parcel will arrive on "},
      {"type":"customButton","attrs":{"id":"v-date","title":"Delivery","class":"custom-button",
        "data":{"type":"date","base":"when_note_copied",
          "format_content":{"type":"doc","content":[{"type":"paragraph","content":[
            {"type":"customButton","attrs":{"id":"f1","title":"YYYY-MM-DD",
              "class":"custom-button","data":{"type":"common_format_1"}}}]}]},
          "modifications":{"type":"doc","content":[{"type":"paragraph","content":[
            {"type":"customButton","attrs":{"id":"m1","title":"+3D","class":"custom-button",
              "data":{"type":"shift_by_fixed_amount","unit":"days","value":3}}},
            {"type":"customButton","attrs":{"id":"m2","title":">MONDAY","class":"custom-button",
              "data":{"type":"shift_to_specific_day","direction":"forwards","target":"monday"}}},
            {"type":"customButton","attrs":{"id":"m3","title":"<D","class":"custom-button",
              "data":{"type":"shift_to_a_boundary","position":"start","unit":"day"}}}]}]}}}},
      {"type":"text","text":" by our courier. Please choose how you want to be told: "},
      {"type":"customButton","attrs":{"id":"v-channel","title":"Channel","class":"custom-button",
        "data":{"type":"multiple_options","default_ids":["o1"],"is_multiple_selection":false,
          "options":[{"id":"o1","text":"E-mail"},{"id":"o2","text":"Text message"},
                     {"id":"o3","text":"Phone call"}]}}}]},
    {"type":"paragraph","attrs":{"textAlign":"left","indent":"0"},"content":[
      {"type":"customButton","attrs":{"id":"v-insured","title":"Insured","class":"custom-button",
        "data":{"type":"toggle","default_value":true,"on_description":"The parcel is insured.",
          "off_description":"The parcel is not insured."}}},
      {"type":"text","text":" If anything is missing, write to us and tell us more: "},
      {"type":"customButton","attrs":{"id":"v-notes","title":"Notes","class":"custom-button",
        "data":{"type":"multi_line_field"}}}]},
    {"type":"paragraph","attrs":{"textAlign":"left","indent":"0"},"content":[
      {"type":"text","text":"Kind regards, the support team"}]}]})";
  // static: the content is parsed only on the first call, so no parse falls inside a timed loop.
  // Each call copies it into a fresh note.
  static const Json kContentJson = Json::parse(kContent);
  // The note has no id here; each benchmark sets one before every upsert.
  Json note = {{"title", "Delivery delay"}, {"workspace_id", "W1"}, {"created_at", 1700000000},
               {"updated_at", 1700000100},  {"is_deleted", false},  {"content", kContentJson}};
  return note;
}

// The counter is shared by both benchmarks and never reset, so ids never repeat within the process
// and every upsert stores a new note. If the first benchmark ran 5,000 iterations, the second
// starts at note-5000.
int64_t next = 0;

// No write surrounds the call, so each upsert is timed with its own commit, one note at a time.
void BM_UpsertEachCommits(benchmark::State& state) {
  Json note = realisticNote();
  for (auto _ : state) {
    // Only the id changes, so every iteration stores the same content under a new key.
    note["id"] = "note-" + std::to_string(next++);
    benchmark::DoNotOptimize(NoteV3::upsertFromJSON(note));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_UpsertHundredPerTransaction(benchmark::State& state) {
  Json note = realisticNote();
  for (auto _ : state) {
    // One write wraps 100 upserts, so a single commit covers all of them. An iteration therefore
    // measures a hundred notes, and its time is reported in milliseconds.
    sharedRealm().write([&] {
      for (int i = 0; i < 100; ++i) {
        note["id"] = "note-" + std::to_string(next++);
        benchmark::DoNotOptimize(NoteV3::upsertFromJSON(note));
      }
    });
  }
  // Counting 100 items per iteration makes the items-per-second figure directly comparable with
  // the single-commit benchmark.
  state.SetItemsProcessed(state.iterations() * 100);
}

// Wall time counts the waits on storage during commits, which CPU time would miss.
BENCHMARK(BM_UpsertEachCommits)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UpsertHundredPerTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pv
