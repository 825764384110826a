#include "support/qt/EventLoop.h"

#include <QDeadlineTimer>
#include <QEventLoop>

#include <QTimer>

namespace pv::test {

QCoreApplication& ensureApplication() {
  static int argc = 1;
  static char name[] = "pravik-tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  ensureApplication();
  QDeadlineTimer deadline(timeoutMs);
  // Wakes the blocking wait below, so the condition and deadline are seen.
  QTimer tick;
  tick.start(10);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void spin(int ms) {
  QDeadlineTimer deadline(ms);
  waitUntil([&] { return deadline.hasExpired(); }, ms + 1000);
}

}  // namespace pv::test
