#pragma once

#include <functional>

namespace pv {

// The main thread's run loop: everything of the program runs there.
class MainQueue {
 public:
  virtual ~MainQueue() = default;
  virtual void post(std::function<void()> task) = 0;
  virtual void postAfter(double seconds, std::function<void()> task) = 0;
  virtual bool isMainThread() const = 0;
};

}  // namespace pv
