#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationsPath.h"
#include "platform/Expected.h"

namespace pv {

class DefaultsStore;

// Offers, at start-up, to move the program's bundle into an Applications
// folder and to start it again from there. A declined offer is never made
// again. The alerts, the start of the moved copy and the end of this process
// are members, so that tests answer and observe them.
class MoveToApplications {
 public:
  static constexpr const char* kDismissedKey = "MovePromptDismissedThisVersion";
  static constexpr const char* kLaunchedAtLoginArgument = "--launchedAtLogin";

  // `program` is the running program, `arguments` the process's own (the
  // program's path first). The declined offer is kept in `defaults`, by
  // default the standard user defaults.
  MoveToApplications(std::filesystem::path program, std::vector<std::string> arguments,
                     ApplicationsFolders folders = ApplicationsFolders::forCurrentUser(),
                     DefaultsStore* defaults = nullptr);

  // True when the moved copy has been started and this process is ending, so
  // that the start-up must stop.
  bool checkMoveToApplications();

  // The system folder when it can be written, else the user's (made when
  // missing; a failure to make it shows in the move).
  std::filesystem::path applicationsDestination() const;

  // Copies the bundle there; the bundle at its old place goes only once the
  // copy has started (relaunchFromApplications).
  Status moveBundleToApplications(const std::filesystem::path& destination) const;

  // Starts the moved copy with this process's arguments, removes the bundle
  // from its old place, then ends this process.
  Status relaunchFromApplications(const std::filesystem::path& destination);

  // The program inside the bundle moved into the destination.
  std::filesystem::path movedProgram(const std::filesystem::path& destination) const;

  // Whether the moved copy has been started: this process is ending.
  bool hasRelaunched() const { return relaunched_; }

  bool isActive() const;
  bool wasDismissed() const;

  std::function<bool()> ask;
  std::function<void(const std::string& reason)> showFailure;
  // Just before the moved copy starts: it must find the single-instance
  // channel free, or it would hand its start to this ending process.
  std::function<void()> beforeRelaunch;
  // The moved copy did not start: this process runs on and takes the
  // channel again.
  std::function<void()> relaunchFailed;
  std::function<Status(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments)>
      launch;
  std::function<void()> terminate;
  // Entries of the desktop (start at login, the URL handler) that start the
  // program at its old place follow it to the new one.
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>
      repointEntries;

 private:
  DefaultsStore& defaults() const;

  std::filesystem::path program_;
  std::vector<std::string> arguments_;
  ApplicationsFolders folders_;
  DefaultsStore* defaults_;
  bool relaunched_ = false;
};

// Starts the program as a process of its own, in the user's home folder.
Status startDetached(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments);

}  // namespace pv
