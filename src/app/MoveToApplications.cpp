/*
 * Offers to move the running program's bundle into an Applications folder and to relaunch from
 * there. checkMoveToApplications runs a chain of checks, asks, copies the bundle and repoints
 * desktop entries, then starts the copy. The old bundle is removed and this process quits only
 * once the copy has started. Prompting, failure display, launching, quitting and repointing are
 * callables set in the constructor, which can be replaced. A declined offer is remembered in the
 * defaults store.
 */
#include "app/MoveToApplications.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <system_error>

#include "app/Bundle.h"
#include "app/BundleMove.h"
#include "app/DesktopEntryRepointing.h"
#include "app/MoveAlerts.h"
#include "model/defaults/UserDefaultUtil.h"

namespace pv {

MoveToApplications::MoveToApplications(std::filesystem::path program,
                                       std::vector<std::string> arguments,
                                       ApplicationsFolders folders, DefaultsStore* defaults)
    : ask(askMoveToApplications),
      showFailure(showMoveFailedAlert),
      launch(startDetached),
      terminate([] { QCoreApplication::quit(); }),
      repointEntries([](const std::filesystem::path& from, const std::filesystem::path& to) {
        repointDesktopEntries(from, to);
      }),
      program_(std::move(program)),
      arguments_(std::move(arguments)),
      folders_(std::move(folders)),
      defaults_(defaults) {}

DefaultsStore& MoveToApplications::defaults() const {
  // A null store falls back to the standard defaults, looked up on every call.
  return defaults_ ? *defaults_ : UserDefaultUtil::standardDefaults();
}

bool MoveToApplications::isActive() const {
  // Active unless launched with the login argument, so a start at login never asks.
  return std::find(arguments_.begin(), arguments_.end(), kLaunchedAtLoginArgument) ==
         arguments_.end();
}

bool MoveToApplications::wasDismissed() const {
  std::optional<Json> value = defaults().object(kDismissedKey);
  // Only a stored boolean true counts; a missing key or a value of another type leaves the offer
  // open.
  return value && value->is_boolean() && value->get<bool>();
}

bool MoveToApplications::checkMoveToApplications() {
  // Run from the build tree, or installed by the package manager: nothing to move.
  std::optional<std::filesystem::path> bundle = bundleOfProgram(program_);
  if (!bundle) return false;
  // A bundle whose path contains /Library/Containers/ is left where it is.
  if (bundle->string().find("/Library/Containers/") != std::string::npos) return false;
  if (isRunningFromApplications(*bundle, folders_)) return false;
  if (!isActive()) return false;
  if (wasDismissed()) return false;
  if (isInstalledBySystem(*bundle, program_)) return false;

  // Not Now is stored, so the offer is never made again; a failure further down is not stored, so
  // the offer comes back at the next launch.
  if (!ask()) {
    defaults().set(kDismissedKey, true);
    return false;
  }
  std::filesystem::path destination = applicationsDestination();
  if (Status moved = moveBundleToApplications(destination); !moved) {
    showFailure(moved.message);
    return false;
  }
  // Entries are repointed before the relaunch, so the new process starts with them already
  // pointing at the copy.
  repointEntries(program_, movedProgram(destination));
  if (Status relaunched = relaunchFromApplications(destination); !relaunched) {
    // The copy cannot run there (a folder mounted noexec): this one runs on
    // from its old place, which it never left, and the entries follow it back.
    repointEntries(movedProgram(destination), program_);
    if (relaunchFailed) relaunchFailed();
    showFailure(relaunched.message);
    return false;
  }
  return true;
}

std::filesystem::path MoveToApplications::applicationsDestination() const {
  // The system folder when this process can write it, otherwise the user's folder, created if
  // absent; a creation error is ignored, and copyBundleInto then reports the destination as not a
  // folder.
  if (access(folders_.system.c_str(), W_OK) == 0) return folders_.system;
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(folders_.user, error))) {
    std::filesystem::create_directories(folders_.user, error);
  }
  return folders_.user;
}

Status MoveToApplications::moveBundleToApplications(
    const std::filesystem::path& destination) const {
  std::optional<std::filesystem::path> bundle = bundleOfProgram(program_);
  if (!bundle) return Status::failure("the program is not in a bundle that can be moved.");
  return copyBundleInto(*bundle, destination, program_.filename());
}

std::filesystem::path MoveToApplications::movedProgram(
    const std::filesystem::path& destination) const {
  // From the program's own path: after the move its old bundle may be gone.
  return destination / program_.parent_path().parent_path().filename() / "bin" /
         program_.filename();
}

Status MoveToApplications::relaunchFromApplications(const std::filesystem::path& destination) {
  std::vector<std::string> arguments;
  // The first stored argument is dropped and the rest are passed on unchanged.
  if (arguments_.size() > 1) arguments.assign(arguments_.begin() + 1, arguments_.end());
  // beforeRelaunch runs whether or not the launch then succeeds.
  if (beforeRelaunch) beforeRelaunch();
  if (Status started = launch(movedProgram(destination), arguments); !started) return started;
  relaunched_ = true;
  // Only now that the copy runs: until then this one may have to run on.
  if (std::optional<std::filesystem::path> bundle = bundleOfProgram(program_))
    removeOldBundle(*bundle);
  // By default terminate asks the Qt event loop to quit, so this call returns before the process
  // ends.
  terminate();
  return Status::success();
}

Status startDetached(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments) {
  QProcess process;
  process.setProgram(QFile::decodeName(program.c_str()));
  QStringList list;
  for (const auto& argument : arguments) list << QString::fromStdString(argument);
  process.setArguments(list);
  // Not the old working folder: it may have been inside the bundle just removed.
  process.setWorkingDirectory(QFile::decodeName(homeFolder().c_str()));
  // A detached process keeps running after this one quits.
  if (!process.startDetached()) {
    return Status::failure("cannot start " + program.string() + ": " +
                           process.errorString().toStdString());
  }
  return Status::success();
}

}  // namespace pv
