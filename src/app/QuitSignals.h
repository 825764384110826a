#pragma once

#include <QObject>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace pv {

// SIGTERM, SIGINT and SIGHUP (a logout, a service stop, a closed terminal)
// end the program as its Quit does: the event loop returns, so the paste's
// write-back and the clipboard's handoff to the manager run as after Quit.
// A signal the program was started with ignored (nohup) stays ignored. The
// handler only writes to a pipe that the main thread watches. Needs the
// application object; one at a time.
class QuitSignals final : public QObject {
 public:
  QuitSignals();
  // The signals end the program at once again.
  ~QuitSignals() override;

  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  void drain();

  int readEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<int> handled_;
};

}  // namespace pv
