#include "platform/memory/ManualMainQueue.h"

#include <algorithm>

namespace pv {

void ManualMainQueue::post(std::function<void()> task) { postAfter(0, std::move(task)); }

void ManualMainQueue::postAfter(double seconds, std::function<void()> task) {
  tasks_.push_back({now_ + std::max(0.0, seconds), sequence_++, std::move(task)});
}

int ManualMainQueue::runPending() {
  int ran = 0;
  for (;;) {
    auto next = std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
      return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    if (next == tasks_.end() || next->due > now_) return ran;
    auto run = std::move(next->run);
    tasks_.erase(next);
    run();
    ++ran;
  }
}

int ManualMainQueue::advance(double seconds) {
  now_ += seconds;
  return runPending();
}

}  // namespace pv
