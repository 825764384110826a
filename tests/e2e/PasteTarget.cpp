#include "PasteTarget.h"

#include <QJsonDocument>
#include <algorithm>

#include "Desktop.h"
#include "support/qt/EventLoop.h"

namespace pv::e2e {

PasteTarget::PasteTarget(std::string program, std::string title, QProcessEnvironment environment)
    : program_(std::move(program)), title_(std::move(title)) {
  process_.setProcessEnvironment(environment);
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { readLines(); });
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

PasteTarget::~PasteTarget() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.write("quit\n");
  if (!process_.waitForFinished(3000)) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

bool PasteTarget::start(int timeoutMs) {
  window_.clear();
  pending_.clear();
  process_.start(QString::fromStdString(program_), {QString::fromStdString(title_)});
  if (!process_.waitForStarted(5000)) return false;
  return test::waitUntil([&] { return !window_.empty(); }, timeoutMs);
}

void PasteTarget::readLines() {
  pending_ += process_.readAllStandardOutput();
  int end;
  while ((end = pending_.indexOf('\n')) >= 0) {
    QByteArray line = pending_.left(end);
    pending_.remove(0, end + 1);
    QJsonObject object = QJsonDocument::fromJson(line).object();
    Event event{object.value("event").toString().toStdString(), object.value("t").toDouble(),
                object};
    if (event.kind == "ready") window_ = object.value("window").toString().toStdString();
    if (event.kind == "changed" || event.kind == "content") {
      content_ = object;
      lastChange_ = event.t;
    }
    events_.push_back(std::move(event));
  }
}

bool PasteTarget::focus() {
  if (!xdo::activate(window_)) return false;
  return test::waitUntil([&] { return xdo::activeWindow() == window_; }, 3000);
}

bool PasteTarget::clear() {
  auto cleared = [this] {
    return std::count_if(events_.begin(), events_.end(),
                         [](const Event& e) { return e.kind == "cleared"; });
  };
  auto before = cleared();
  process_.write("clear\n");
  // The write leaves only from the event loop, which a condition that
  // already holds would never run.
  process_.waitForBytesWritten(1000);
  return test::waitUntil([&] { return cleared() > before; }, 3000) &&
         content_.value("text").toString().trimmed().isEmpty();
}

bool PasteTarget::waitFor(const std::function<bool(const QJsonObject&)>& condition, int timeoutMs) {
  return test::waitUntil([&] { return condition(content_); }, timeoutMs);
}

QJsonObject PasteTarget::settled(int quietMs, int timeoutMs) {
  size_t seen = events_.size();
  int quiet = 0;
  for (int waited = 0; waited < timeoutMs && quiet < quietMs; waited += 50) {
    test::spin(50);
    if (events_.size() != seen) {
      seen = events_.size();
      quiet = 0;
    } else {
      quiet += 50;
    }
  }
  return content_;
}

}  // namespace pv::e2e

namespace pv::e2e {

QJsonObject PasteTarget::typeAndSettle(const std::string& before, const std::string& typed,
                                       const std::string& awaited, int timeoutMs) {
  if (!focus() || !clear()) return {};
  if (!before.empty()) {
    // Keys typed while the window manager still hands over the focus go
    // elsewhere: go on once the first ones arrived.
    xdo::type(before);
    QString shown = QString::fromStdString(before);
    if (!waitFor([&](const QJsonObject& c) { return c.value("text").toString() == shown; }, 3000))
      return content_;
  }
  xdo::type(typed);
  waitFor(
      [&](const QJsonObject& c) {
        return c.value("text").toString().toStdString().find(awaited) != std::string::npos;
      },
      timeoutMs);
  return settled();
}

}  // namespace pv::e2e
