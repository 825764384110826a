/*
 * Implements the target side of a line protocol with the harness. A socket notifier on stdin calls
 * readCommand, which answers "dump" with the current content, "clear" through the target's own
 * clear function, and "quit" by ending the event loop. emitEvent writes each event as one compact
 * JSON line with a monotonic timestamp in milliseconds and flushes it at once.
 */
#include "TargetReport.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QJsonDocument>
#include <cstdio>
#include <ctime>
#include <string>

namespace pv::e2e {

TargetReport::TargetReport(Content content, Clear clear)
    : content_(std::move(content)),
      clear_(std::move(clear)),
      input_(STDIN_FILENO, QSocketNotifier::Read) {
  // Commands are read only when stdin has data, inside the target's own event loop.
  connect(&input_, &QSocketNotifier::activated, this, [this] { readCommand(); });
}

double TargetReport::now() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return double(time.tv_sec) * 1000.0 + double(time.tv_nsec) / 1e6;
}

void TargetReport::emitEvent(const char* event, QJsonObject fields) {
  fields["event"] = event;
  fields["t"] = now();
  // The compact form keeps each object on a single line, as the line protocol needs.
  std::string line = QJsonDocument(fields).toJson(QJsonDocument::Compact).toStdString() + "\n";
  fwrite(line.data(), 1, line.size(), stdout);
  // Flushed after every event, because stdout to a pipe is buffered and the harness waits for each
  // line.
  fflush(stdout);
}

void TargetReport::contentMayHaveChanged() {
  QJsonObject content = content_();
  // Equal content is not reported twice, so repeated polls of an unchanged editor emit nothing.
  if (content == last_) return;
  last_ = content;
  emitEvent("changed", content);
}

void TargetReport::readCommand() {
  char buffer[256];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  // n is zero at end of file and negative on a read error.
  if (n <= 0) {
    // The harness is gone.
    QCoreApplication::quit();
    return;
  }
  // A trailing newline leaves an empty last piece, which matches no command and is ignored.
  for (const auto& command : QByteArray(buffer, int(n)).split('\n')) {
    if (command == "dump") {
      emitEvent("content", content_());
    } else if (command == "clear") {
      // `done` runs after the editor is emptied, so the "changed" event for the empty content goes
      // out before "cleared".
      clear_([this] {
        contentMayHaveChanged();
        emitEvent("cleared");
      });
    } else if (command == "quit") {
      QCoreApplication::quit();
    }
  }
}

}  // namespace pv::e2e
