#pragma once

#include <functional>
#include <vector>

#include "platform/MainQueue.h"

namespace pv {

// Holds posted tasks until the test runs them; delayed tasks carry their due
// time on a virtual timeline that the test advances.
class ManualMainQueue final : public MainQueue {
 public:
  void post(std::function<void()> task) override;
  void postAfter(double seconds, std::function<void()> task) override;
  bool isMainThread() const override { return true; }

  // Runs every task that is due, including tasks they post; returns how many ran.
  int runPending();
  // Moves the timeline forward, then runs what became due.
  int advance(double seconds);

  double now() const { return now_; }
  size_t pendingCount() const { return tasks_.size(); }

 private:
  struct Task {
    double due;
    unsigned long sequence;
    std::function<void()> run;
  };
  std::vector<Task> tasks_;
  double now_ = 0;
  unsigned long sequence_ = 0;
};

}  // namespace pv
