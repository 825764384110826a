// From a note whose texts are ready to the paste chord posted, on the X
// display of the session (run under scripts/with-test-session): the real
// clipboard, XTest keys, six Delete keystrokes. The time reported is what
// the paste takes beyond its fixed pauses (6 x 2 ms + 10 ms + 2 ms).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/PasteOutput.h"
#include "platform/Services.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/X11KeySynthesizer.h"
#include "platform/linux/X11Pasteboard.h"
#include "support/qt/EventLoop.h"
#include "support/x11/ClipboardOwner.h"
#include "support/x11/SelectionRequestor.h"

namespace pv {
namespace {

constexpr int kTyped = 6;
constexpr double kFixedPauses =
    kTyped * PasteOutput::kKeyPause + PasteOutput::kPauseAfterDeletes + PasteOutput::kKeyPause;

const char kHTML[] =
    "<p><strong>Thanks for reaching out!</strong></p><p>We received your request and will get back "
    "to you within one business day.</p><ul><li><p>Order: 10442</p></li><li><p>Status: in "
    "review</p></li></ul><p><img src=\"https://example.com/logo.png\" alt=\"logo\"></p><p>Best "
    "regards,<br>The team</p>";
const char kPlain[] =
    "Thanks for reaching out!\n\nWe received your request and will get back to you within one "
    "business day.\n\n- Order: 10442\n- Status: in review\n\nBest regards,\nThe team";

bool ensureGui() {
  if (!std::getenv("DISPLAY")) return false;
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "paste_output_bench";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
  }
  return true;
}

// Arg 1: another program owns the clipboard, so its contents are read
// across the X server first; arg 0: the program's own write-back is still
// on it.
void BM_PasteFromReadyTexts(benchmark::State& state) {
  if (!ensureGui()) {
    state.SkipWithError("needs an X display (scripts/with-test-session)");
    return;
  }
  QtMainQueue queue;
  services::setMainQueue(&queue);
  auto pasteboard = X11Pasteboard::create();
  auto synthesizer = X11KeySynthesizer::create();
  if (!synthesizer) {
    state.SkipWithError("no XTEST on the display");
    return;
  }
  AbbreviationWatcher watcher(nullptr);
  PasteOutput output(*pasteboard, *synthesizer, watcher);
  bool foreign = state.range(0) == 1;
  test::SelectionRequestor target({.takeFocus = true});
  std::unique_ptr<test::ClipboardOwner> owner;
  pasteboard->writeItems({{{{"text/plain", "mine"}}}});

  for (auto _ : state) {
    if (foreign) {
      owner = std::make_unique<test::ClipboardOwner>(std::map<std::string, std::string>{
          {"UTF8_STRING", "mine"}, {"text/html", "<i>mine</i>"}});
      test::spin(20);
    }
    watcher.pendingDeleteCount = kTyped;
    output.finalHTMLText = kHTML;
    output.finalPlainText = kPlain;

    auto start = std::chrono::steady_clock::now();
    output.pasteFinalContent();
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed - kFixedPauses);

    // The focused target fetches the paste; the user's contents come back.
    target.read("text/html");
    test::waitUntil([&] { return target.done(); }, 3000);
    test::waitUntil([&] { return pasteboard->data("text/plain") == "mine"; }, 3000);
    owner.reset();
  }
  pasteboard->clearContents();
  services::setMainQueue(nullptr);
}

// Reading the user's plain text and HTML before the expansion is written.
void BM_ReadPasteboard(benchmark::State& state) {
  if (!ensureGui()) {
    state.SkipWithError("needs an X display (scripts/with-test-session)");
    return;
  }
  auto pasteboard = X11Pasteboard::create();
  auto synthesizer = X11KeySynthesizer::create();
  AbbreviationWatcher watcher(nullptr);
  PasteOutput output(*pasteboard, *synthesizer, watcher);
  test::ClipboardOwner owner(
      std::map<std::string, std::string>{{"UTF8_STRING", "mine"}, {"text/html", "<i>mine</i>"}});
  test::spin(20);
  for (auto _ : state) benchmark::DoNotOptimize(output.readPasteboard());
}

BENCHMARK(BM_PasteFromReadyTexts)
    ->ArgName("foreign")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPasteboard)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pv
