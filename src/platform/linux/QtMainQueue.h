#pragma once

#include <QObject>

#include "platform/MainQueue.h"

namespace pv {

// The main queue over the Qt event loop. Create it on the main thread; tasks
// run there once the event loop runs, and pending ones are dropped with it.
class QtMainQueue final : public MainQueue {
 public:
  QtMainQueue() = default;

  // Safe from any thread.
  void post(std::function<void()> task) override;
  void postAfter(double seconds, std::function<void()> task) override;
  bool isMainThread() const override;

 private:
  QObject context_;
};

}  // namespace pv
