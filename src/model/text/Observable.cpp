#include "model/text/Observable.h"

#include <atomic>

#include "platform/Services.h"

namespace pv {
namespace {

// Main-thread deliveries queued or running; while there is one, a new
// delivery waits its turn behind it.
std::atomic<int> gWaitingDeliveries{0};

// Counts as waiting from its creation until the task that holds it is run
// or dropped with its queue.
struct WaitingDelivery {
  WaitingDelivery() { ++gWaitingDeliveries; }
  ~WaitingDelivery() { --gWaitingDeliveries; }
  WaitingDelivery(const WaitingDelivery&) = delete;
  WaitingDelivery& operator=(const WaitingDelivery&) = delete;
};

}  // namespace

void deliverOnMainThread(std::function<void()> task) {
  MainQueue* queue = services::mainQueue();
  if (!queue || (queue->isMainThread() && gWaitingDeliveries == 0)) {
    WaitingDelivery running;
    task();
    return;
  }
  queue->post([waiting = std::make_shared<WaitingDelivery>(), task = std::move(task)]() mutable {
    task();
    waiting.reset();
  });
}

}  // namespace pv
