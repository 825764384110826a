// The hidden editor page: a typical note (a few paragraphs, a list, five
// chips) set and read back as HTML and as plain text, as each expansion
// does, and the page's start-up from construction to finishedLoading.
// Needs an X display: scripts/with-test-session build/bench/editor_render_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <nlohmann/json.hpp>

#include "web/EditorWebView.h"
#include "web/WebEngineSetup.h"

namespace pv {
namespace {

using nlohmann::json;

// The static initializer runs once per process, so later calls return the first result. Without
// DISPLAY every caller gets false and skips instead of failing. prepareWebEngine runs before the
// QApplication is constructed.
bool ensureApplication() {
  static bool ready = [] {
    if (!std::getenv("DISPLAY")) return false;
    prepareWebEngine();
    // argc and argv are static because QApplication keeps references to them for its whole life.
    // Arrays local to the lambda would dangle once it returns.
    static int argc = 1;
    static char name[] = "editor-render-bench";
    static char* argv[] = {name, nullptr};
    // The application is allocated and never freed, so it lives until the process exits.
    new QApplication(argc, argv);
    return true;
  }();
  return ready;
}

// The condition is tested before any wait, so one that already holds returns at once. Otherwise
// events are pumped in slices of at most 5 ms until it holds, or false is returned once timeoutMs
// has passed.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

// Marks are attached only when given, so the null default leaves the key out instead of writing a
// null.
json text(const std::string& t, json marks = nullptr) {
  json node = {{"type", "text"}, {"text", t}};
  if (!marks.is_null()) node["marks"] = marks;
  return node;
}

// For n = 3 the id ends in ...0003. A two-digit n makes the last group one character longer.
json chip(int n, const std::string& type, json marks = nullptr) {
  json node = {{"type", "customButton"},
               {"attrs",
                {{"id", "7C1A2B3C-0000-4000-8000-00000000000" + std::to_string(n)},
                 {"title", "Variable " + std::to_string(n)},
                 {"class", "custom-button"},
                 {"data", {{"type", type}}}}}};
  if (!marks.is_null()) node["marks"] = marks;
  return node;
}

json paragraph(json content, const std::string& align = "left") {
  return {{"type", "paragraph"},
          {"attrs", {{"textAlign", align}, {"indent", "0"}}},
          {"content", content}};
}

// Five chips, numbered 1 to 5, are spread over bold, styled, Hangul, list, hard-break and
// right-aligned content. BM_RenderTypicalNote counts exactly five after its loop.
std::string typicalNote() {
  json bold = json::array({{{"type", "bold"}}});
  json styled = json::array(
      {{{"type", "textStyle"}, {"attrs", {{"color", "#1a73e8"}, {"fontSize", "16px"}}}}});
  json list = {
      {"type", "bulletList"},
      {"content",
       json::array({
           {{"type", "listItem"},
            {"content", json::array({paragraph(json::array(
                            {text("Order number: "), chip(3, "single_line_field")}))})}},
           {{"type", "listItem"},
            {"content",
             json::array({paragraph(json::array({text("Delivery: "), chip(4, "date", bold)}))})}},
           {{"type", "listItem"},
            {"content",
             json::array({paragraph(json::array({text("안내 사항을 확인해 주세요.")}))})}},
       })}};
  json doc = {
      {"type", "doc"},
      {"content",
       json::array({
           paragraph(json::array({text("Hello "), chip(1, "single_line_field", bold), text(",")})),
           paragraph(json::array(
               {text("Thank you for your order. We are glad to let you know that it has been "
                     "packed and will leave our warehouse today. ",
                     nullptr),
                text("Details follow below.", styled)})),
           list,
           paragraph(json::array({text("Choose how we reach you: "),
                                  chip(2, "multiple_options"),
                                  {{"type", "hardBreak"}},
                                  text("Note: "),
                                  chip(5, "multi_line_field")})),
           paragraph(json::array({text("Kind regards,", bold)}), "right"),
       })}};
  // dump() gives compact JSON, the string form setEditorContent takes.
  return doc.dump();
}

// Runs the action, waits for its completion and gives its result.
std::optional<json> perform(EditorWebView& view, const WebViewAction& action) {
  // The callback only stores the value and raises done. It runs only while the loop below spins
  // the event loop, which lets the page answer.
  bool done = false;
  std::optional<json> result;
  view.performAction(action, [&](const std::optional<json>& value) {
    result = value;
    done = true;
  });
  // A timeout yields nullopt, the same as an action that completes with no value, so callers
  // cannot tell the two apart.
  if (!waitUntil([&] { return done; })) return std::nullopt;
  return result;
}

// Each iteration times construction up to isLoaded. The view's destruction is excluded by pausing
// the timer around reset.
void BM_PageStartUp(benchmark::State& state) {
  if (!ensureApplication()) return state.SkipWithError("needs an X display");
  for (auto _ : state) {
    auto view = std::make_unique<EditorWebView>();
    if (!waitUntil([&] { return view->isLoaded(); })) return state.SkipWithError("did not load");
    state.PauseTiming();
    view.reset();
    state.ResumeTiming();
  }
}
// The first run includes starting QtWebEngine itself.
BENCHMARK(BM_PageStartUp)
    ->Name("BM_PageStartUp/first")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Registered after the single-iteration /first run, so these ten iterations find QtWebEngine
// already started.
BENCHMARK(BM_PageStartUp)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RenderTypicalNote(benchmark::State& state) {
  if (!ensureApplication()) return state.SkipWithError("needs an X display");
  EditorWebView view;
  if (!waitUntil([&] { return view.isLoaded(); })) return state.SkipWithError("did not load");
  const std::string note = typicalNote();
  // Each iteration makes three round trips to the page: set the content, then read it back as HTML
  // and as plain text.
  for (auto _ : state) {
    perform(view, WebViewAction::setEditorContent(note));
    auto html = perform(view, WebViewAction::getContentHTML());
    auto plain = perform(view, WebViewAction::getContentPlainText());
    // A missing read stops the benchmark with an error instead of timing partial work. The result
    // of the set action is not checked.
    if (!html || !plain) return state.SkipWithError("no result");
    benchmark::DoNotOptimize(html);
  }
  // After timing, one more HTML read counts occurrences of class="custom-button". Each search
  // restarts one byte past the last match, so each occurrence counts once.
  auto html = perform(view, WebViewAction::getContentHTML());
  std::string rendered = html && html->is_string() ? html->get<std::string>() : "";
  std::size_t chips = 0;
  for (std::size_t at = rendered.find("class=\"custom-button\""); at != std::string::npos;
       at = rendered.find("class=\"custom-button\"", at + 1)) {
    ++chips;
  }
  // Any count other than five marks the run as an error, so timings of a note that lost or gained
  // chips are not reported as valid.
  if (chips != 5) state.SkipWithError("the note did not render its five chips");
}
BENCHMARK(BM_RenderTypicalNote)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pv
