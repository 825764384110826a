#include "platform/linux/QtMainQueue.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace pv {

void QtMainQueue::post(std::function<void()> task) {
  QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(double seconds, std::function<void()> task) {
  int milliseconds = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
  // The timer starts on the main thread, whichever thread asked for it.
  post([this, milliseconds, task = std::move(task)]() mutable {
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &context_, std::move(task));
  });
}

bool QtMainQueue::isMainThread() const { return QThread::currentThread() == context_.thread(); }

}  // namespace pv
