#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <functional>

namespace pv::e2e {

// The paste targets' side of the harness: one JSON object per line on
// stdout ("ready", "keyup", "changed", "content"), commands one per line on
// stdin ("dump", "clear" answered by
// "cleared", "quit"). Times are CLOCK_MONOTONIC milliseconds,
// the clock the harness reads too.
class TargetReport : public QObject {
 public:
  using Content = std::function<QJsonObject()>;

  // `clear` empties the editor and then calls the function it is given.
  using Clear = std::function<void(std::function<void()> done)>;
  TargetReport(Content content, Clear clear);

  static double now();
  void emitEvent(const char* event, QJsonObject fields = {});
  // Reports the content when it differs from the last one reported.
  void contentMayHaveChanged();

 private:
  void readCommand();

  Content content_;
  Clear clear_;
  QSocketNotifier input_;
  QJsonObject last_;
};

}  // namespace pv::e2e
