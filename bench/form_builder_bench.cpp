// Building the variable form from the editor's HTML, which runs inside the
// copy flow between the match and the form window: a note of a few screens
// with twenty chips, one chip whose title is 100,000 characters long, and
// notes of thousands of variables, each with a chip, which the main thread
// builds while the keyboard waits.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "screen/input/VariableFormBuilder.h"

namespace pv {
namespace {

const char* const kKinds[] = {"single_line_field", "multi_line_field", "multiple_options", "toggle",
                              "link"};

std::vector<Variable> variables(int count, const std::string& title) {
  std::vector<Variable> out;
  for (int i = 0; i < count; ++i) {
    Variable v;
    v.id = "V-" + std::to_string(i);
    v.title = title;
    v.typeString = kKinds[i % 5];
    v.dataJSONString = R"({"options":[{"id":"a","text":"Alpha"},{"id":"b","text":"Beta"}]})";
    out.push_back(v);
  }
  return out;
}

std::string noteHTML(const std::vector<Variable>& chips, int paragraphs) {
  std::string html;
  for (int p = 0; p < paragraphs; ++p) {
    html += "<p>Some text of the note, long enough to be a line of a real one, ";
    if (p < static_cast<int>(chips.size())) {
      html += R"(<strong><button class="custom-button" data-id=")" + chips[p].id + "\">" +
              chips[p].title + "</button></strong>";
    }
    html += " and the rest of the line.</p>";
  }
  return html;
}

void BM_TwentyChipsInAHundredParagraphs(benchmark::State& state) {
  std::vector<Variable> vars = variables(20, "Customer name");
  std::string html = noteHTML(vars, 100);
  ButtonMarks marks;
  for (const auto& v : vars) marks[v.id] = {Json{{"type", "bold"}}};
  for (auto _ : state) benchmark::DoNotOptimize(buildVariableFormHTML(html, vars, marks));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_TwentyChipsInAHundredParagraphs);

void BM_AChipWithAHundredThousandCharacterTitle(benchmark::State& state) {
  std::vector<Variable> vars = variables(1, std::string(100000, 'x'));
  std::string html = noteHTML(vars, 3);
  for (auto _ : state) benchmark::DoNotOptimize(buildVariableFormHTML(html, vars, {}));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_AChipWithAHundredThousandCharacterTitle);

void BM_ThousandsOfVariables(benchmark::State& state) {
  int count = static_cast<int>(state.range(0));
  std::vector<Variable> vars = variables(count, "Customer name");
  std::string html = noteHTML(vars, count);
  ButtonMarks marks;
  for (const auto& v : vars) marks[v.id] = {Json{{"type", "bold"}}};
  for (auto _ : state) benchmark::DoNotOptimize(buildVariableFormHTML(html, vars, marks));
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ThousandsOfVariables)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pv
