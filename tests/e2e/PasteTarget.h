#pragma once

#include <QJsonObject>
#include <QProcess>
#include <functional>
#include <string>
#include <vector>

namespace pv::e2e {

// One paste target program (pv-e2e-qt-target or pv-e2e-web-target) and
// what it reports.
class PasteTarget {
 public:
  struct Event {
    std::string kind;  // "keyup", "changed", ...
    double t = 0;      // CLOCK_MONOTONIC milliseconds
    QJsonObject fields;
  };

  PasteTarget(std::string program, std::string title,
              QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
  ~PasteTarget();

  // Starts the program, or starts it again after it ended.
  bool start(int timeoutMs = 30000);
  bool running() const { return process_.state() != QProcess::NotRunning; }
  const std::string& window() const { return window_; }
  const std::string& title() const { return title_; }
  long pid() const { return long(process_.processId()); }

  // Empties the editor and waits until it reports so.
  bool clear();
  bool focus();
  QJsonObject content() const { return content_; }
  std::string text() const { return content_.value("text").toString().toStdString(); }
  // Runs the event loop until the content satisfies the condition.
  bool waitFor(const std::function<bool(const QJsonObject&)>& condition, int timeoutMs);
  // The content after a quiet spell of quietMs (nothing changes any more).
  QJsonObject settled(int quietMs = 400, int timeoutMs = 5000);

  // Focuses and empties the editor, types `before` and, once the editor
  // shows it, `typed`; gives the content once it holds `awaited` and nothing
  // changes any more.
  QJsonObject typeAndSettle(const std::string& before, const std::string& typed,
                            const std::string& awaited, int timeoutMs = 10000);

  std::vector<Event>& events() { return events_; }

 private:
  void readLines();

  std::string program_;
  std::string title_;
  QProcess process_;
  QByteArray pending_;
  std::string window_;
  QJsonObject content_;
  double lastChange_ = 0;
  std::vector<Event> events_;
};

}  // namespace pv::e2e
