/*
 * Runs xclip -o for one selection and target while waitUntil keeps this process's main loop
 * running for up to 10 s, so that it can answer. A hang is killed and gives none, as does a
 * failing exit.
 */
#include "support/x11/Xclip.h"

#include <QProcess>

#include "support/qt/EventLoop.h"

namespace pv::test {

std::optional<std::string> xclipRead(const std::string& target, const std::string& selection) {
  QProcess xclip;
  xclip.start("xclip", {"-o", "-selection", QString::fromStdString(selection), "-t",
                        QString::fromStdString(target)});
  waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000);
  if (xclip.state() != QProcess::NotRunning) {
    xclip.kill();
    xclip.waitForFinished();
    return std::nullopt;
  }
  if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0) return std::nullopt;
  return xclip.readAllStandardOutput().toStdString();
}

}  // namespace pv::test
