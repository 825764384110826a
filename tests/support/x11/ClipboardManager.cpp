/*
 * Runs CopyQ or xfce4-clipman as a child process for the test's lifetime and reports whether it is
 * watching the clipboard. For xfce4-clipman, readiness means a CLIPBOARD_MANAGER owner has
 * appeared. For CopyQ, it means a probe published through ClipboardOwner has come back as the
 * newest history item. Every CopyQ query starts a short copyq command on the same session name
 * while waitUntil keeps this process's main loop running.
 */
#include "support/x11/ClipboardManager.h"

// Qt before X11: Xlib's macros break Qt headers.
#include "support/qt/EventLoop.h"
#include "support/x11/ClipboardOwner.h"

#include <X11/Xlib.h>

#include <map>

namespace pv::test {
namespace {

const QString kSession = QStringLiteral("pvtest");

}  // namespace

ClipboardManager::ClipboardManager(Kind kind)
    : kind_(kind), process_(std::make_unique<QProcess>()) {
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  if (kind_ == Kind::clipman) {
    process_->start(QStringLiteral("xfce4-clipman"), {});
    // ready_ is true only if the process starts within 5 s and an owner of CLIPBOARD_MANAGER then
    // appears within 15 s.
    ready_ = process_->waitForStarted(5000) &&
             waitUntil([] { return selectionOwner("CLIPBOARD_MANAGER") != 0; }, 15000);
    return;
  }
  process_->start(QStringLiteral("copyq"),
                  {QStringLiteral("-s"), kSession, QStringLiteral("--start-server")});
  if (!process_->waitForStarted(5000)) return;
  // It answers commands before it watches the clipboard: wait until it
  // has stored a probe.
  for (int attempt = 0; attempt < 30 && !ready_; ++attempt) {
    // Each attempt publishes a different text, so a probe left in the history by an earlier
    // attempt cannot satisfy a later one; 30 attempts of 500 ms allow about 15 s.
    std::string probe = "copyq probe " + std::to_string(attempt);
    // The owner holds CLIPBOARD only for this loop iteration and gives it up when destroyed at the
    // end of the iteration.
    ClipboardOwner owner(std::map<std::string, std::string>{{"UTF8_STRING", probe}});
    ready_ = waitUntil([&] { return newest() == probe; }, 500);
  }
}

ClipboardManager::~ClipboardManager() {
  // CopyQ is first asked to exit by its own command; terminate and then kill apply only to a
  // process still running.
  if (kind_ == Kind::copyq) copyq({QStringLiteral("exit")});
  if (process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(5000)) process_->kill();
    process_->waitForFinished(2000);
  }
}

std::optional<std::string> ClipboardManager::copyq(const QStringList& arguments) const {
  QProcess command;
  command.start(QStringLiteral("copyq"), QStringList{QStringLiteral("-s"), kSession} + arguments);
  // The main loop runs meanwhile: CopyQ may be reading this process's clipboard.
  waitUntil([&] { return command.state() == QProcess::NotRunning; }, 10000);
  if (command.state() != QProcess::NotRunning) {
    command.kill();
    command.waitForFinished();
    return std::nullopt;
  }
  if (command.exitStatus() != QProcess::NormalExit || command.exitCode() != 0) return std::nullopt;
  return command.readAllStandardOutput().toStdString();
}

std::optional<std::string> ClipboardManager::newest(const std::string& type) const {
  if (kind_ != Kind::copyq) return std::nullopt;
  std::string count = copyq({QStringLiteral("count")}).value_or("0");
  // A failed count defaults to "0", so both an empty history and an unanswered count give none
  // without a read.
  if (count.empty() || count[0] == '0') return std::nullopt;
  return copyq({QStringLiteral("read"), QString::fromStdString(type), QStringLiteral("0")});
}

unsigned long selectionOwner(const std::string& selection) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  Window owner = XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False));
  XCloseDisplay(display);
  return owner;
}

}  // namespace pv::test
