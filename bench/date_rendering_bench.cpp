// What the variable form does for one date variable: shift the moment of
// copying by the variable's modifications and render its format document.
// The form is built within one frame (16 ms) with 20 date variables.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "model/dates/DateDocumentRendering.h"
#include "model/dates/DateShift.h"
#include "model/variables/VariableData.h"
#include "model/variables/VariableDataReader.h"

namespace pv {
namespace {

// Sets the time zone and locale before any work, so the shifts and the rendered day and month
// names depend on these fixed values and not on the host. The third argument 1 replaces any value
// already set.
void useFixedEnvironment() {
  setenv("TZ", "America/New_York", 1);
  setenv("LC_ALL", "en_US.UTF-8", 1);
}

constexpr double kCopiedAt = 1714997109;  // 2024-05-06 08:05:09 in New York

// The format document is parsed once, before the loop, so each iteration pays only for applying
// the default modifications to the copy moment and rendering the result as plain text.
void BM_DefaultFormatDocument(benchmark::State& state) {
  useFixedEnvironment();
  variabledata::DateData data = variabledata::defaultDateData();
  Json document = *jsonread::parse(data.formatContentJSONString);
  for (auto _ : state) {
    // The modifications are applied inside the loop, so their cost is counted together with the
    // rendering, as for one variable of the form.
    double instant = applyModifications(kCopiedAt, data.modifications);
    // DoNotOptimize keeps the rendered text from being dropped as unused, which would leave
    // nothing to time.
    benchmark::DoNotOptimize(renderPlainText(document, instant, false));
  }
}
BENCHMARK(BM_DefaultFormatDocument);

// The JSON lists, in order, a shift to a specific day, a shift to a boundary and a fixed shift of
// -3 days. The format mixes five tokens with two literal text nodes.
void BM_FiveTokensAfterThreeModifications(benchmark::State& state) {
  useFixedEnvironment();
  variabledata::DateData data = variabledata::readDateData(*jsonread::parse(R"({
      "type":"date",
      "modifications":{"type":"doc","content":[{"type":"paragraph","content":[
        {"type":"customButton","attrs":{"data":{"type":"shift_to_specific_day","direction":"forwards","target":"friday"}}},
        {"type":"customButton","attrs":{"data":{"type":"shift_to_a_boundary","position":"end","unit":"month"}}},
        {"type":"customButton","attrs":{"data":{"type":"shift_by_fixed_amount","unit":"days","value":-3}}}]}]},
      "format_content":{"type":"doc","content":[{"type":"paragraph","content":[
        {"type":"customButton","attrs":{"data":{"type":"day_alpha_full"}}},
        {"type":"text","text":", "},
        {"type":"customButton","attrs":{"data":{"type":"month_alpha_full"}}},
        {"type":"customButton","attrs":{"data":{"type":"day_index"}}},
        {"type":"customButton","attrs":{"data":{"type":"year_full"}}},
        {"type":"text","text":" at "},
        {"type":"customButton","attrs":{"data":{"type":"common_format_6"}}}]}]}})"));
  // The format is parsed again from the string that readDateData produced, as in the default case,
  // so both benchmarks time the same steps per iteration.
  Json document = *jsonread::parse(data.formatContentJSONString);
  for (auto _ : state) {
    double instant = applyModifications(kCopiedAt, data.modifications);
    benchmark::DoNotOptimize(renderPlainText(document, instant, false));
  }
}
BENCHMARK(BM_FiveTokensAfterThreeModifications);

}  // namespace
}  // namespace pv
