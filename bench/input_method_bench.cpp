// What following the input method adds to every recorded key: with none on
// the bus, and with fcitx5 there, whose state is asked again on each key.
// Keys come tens of milliseconds apart, so under fcitx5 each one sends its
// question and handles the answer before the next: the time column is the
// round trip, the CPU column the main thread's share of it (the bus work
// itself runs on Qt's D-Bus thread).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <memory>

#include "platform/linux/InputMethodFollower.h"
#include "support/qt/EventLoop.h"
#include "support/x11/InputMethodSession.h"

namespace pv {
namespace {

// Starts fcitx5 in the session; why it cannot, or null.
const char* fcitxUnavailable(test::InputMethodSession& session) {
  if (!std::getenv("DISPLAY") || std::system("command -v fcitx5 >/dev/null") != 0)
    return "needs fcitx5 and a display (scripts/with-test-session)";
  if (!session.startFcitx()) return "fcitx5 did not start";
  return nullptr;
}

void waitForTheAnswer(const InputMethodFollower& follower) {
  while (follower.asking()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
}

void BM_KeyWithoutInputMethod(benchmark::State& state) {
  test::ensureApplication();
  InputMethodFollower follower;
  for (auto _ : state) {
    follower.keyRecorded();
    benchmark::DoNotOptimize(follower.hangul());
  }
}
BENCHMARK(BM_KeyWithoutInputMethod);

void BM_KeyUnderFcitx5(benchmark::State& state) {
  test::ensureApplication();
  test::InputMethodSession session;
  if (const char* why = fcitxUnavailable(session)) return state.SkipWithError(why);
  InputMethodFollower follower;
  test::waitUntil([&] { return follower.hangul().has_value(); }, 5000);
  for (auto _ : state) {
    follower.keyRecorded();
    benchmark::DoNotOptimize(follower.hangul());
    // Until the answer has come and been handled.
    waitForTheAnswer(follower);
  }
}
BENCHMARK(BM_KeyUnderFcitx5);

// The question alone, as the key's own handling sends it; the answer is
// waited for outside the measured time.
void BM_QuestionSentUnderFcitx5(benchmark::State& state) {
  test::ensureApplication();
  test::InputMethodSession session;
  if (const char* why = fcitxUnavailable(session)) return state.SkipWithError(why);
  InputMethodFollower follower;
  test::waitUntil([&] { return follower.hangul().has_value(); }, 5000);
  for (auto _ : state) {
    follower.keyRecorded();
    state.PauseTiming();
    waitForTheAnswer(follower);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_QuestionSentUnderFcitx5);

}  // namespace
}  // namespace pv
