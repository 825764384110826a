#pragma once

#include <filesystem>
#include <string>

namespace pv {

// The two folders a program counts as installed in: the system's and the
// user's own.
struct ApplicationsFolders {
  std::filesystem::path system = "/Applications";
  std::filesystem::path user;

  // "/Applications" and ~/Applications of the user running the program.
  static ApplicationsFolders forCurrentUser();
};

// The user's home folder: $HOME, else the password database's entry.
std::filesystem::path homeFolder();

// Whether the path lies below the folder (a mere shared prefix such as
// "/ApplicationsBackup" does not count) and has a component that is exactly
// "Applications".
bool isInApplicationsPath(const std::string& folder, const std::string& path);

// Whether the bundle, its symbolic links resolved, lies in one of the folders.
bool isRunningFromApplications(const std::filesystem::path& bundleURL,
                               const ApplicationsFolders& folders);
bool isRunningFromApplications(const std::filesystem::path& bundleURL);

}  // namespace pv
