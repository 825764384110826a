/*
 * Decides whether a program's bundle lies in an Applications folder. The user's folder is built
 * from the home folder. The bundle path is resolved where it can be, and each candidate folder
 * loses its trailing slashes. The path is then tested against the system folder and the user
 * folder by a prefix check and a component check.
 */
#include "app/ApplicationsPath.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <system_error>

namespace pv {

ApplicationsFolders ApplicationsFolders::forCurrentUser() {
  ApplicationsFolders folders;
  folders.user = homeFolder() / "Applications";
  return folders;
}

std::filesystem::path homeFolder() {
  // An unset or empty HOME falls through to the password database; with neither, the root stands
  // in, so the user folder becomes "/" / "Applications", that is /Applications.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

bool isInApplicationsPath(const std::string& folder, const std::string& path) {
  // The slash is appended here, so a path equal to the folder itself, with no slash after it, is
  // not counted as inside.
  if (path.rfind(folder + "/", 0) != 0) return false;
  std::istringstream components(path);
  std::string component;
  // Every component is scanned, those of the folder included, so /home/u/Applications/x passes on
  // the folder's own last component.
  while (std::getline(components, component, '/')) {
    if (component == "Applications") return true;
  }
  return false;
}

bool isRunningFromApplications(const std::filesystem::path& bundleURL,
                               const ApplicationsFolders& folders) {
  std::error_code error;
  // weakly_canonical resolves links in the part of the path that exists; on an error the path is
  // only normalised lexically, and its links stay as they are.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(bundleURL, error);
  if (error) resolved = bundleURL.lexically_normal();
  std::string path = resolved.string();
  // For example "/Applications/" becomes "/Applications", so the slash added in
  // isInApplicationsPath gives "/Applications/" rather than a double slash.
  auto withoutTrailingSlash = [](std::filesystem::path folder) {
    std::string text = folder.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  };
  return isInApplicationsPath(withoutTrailingSlash(folders.system), path) ||
         isInApplicationsPath(withoutTrailingSlash(folders.user), path);
}

bool isRunningFromApplications(const std::filesystem::path& bundleURL) {
  return isRunningFromApplications(bundleURL, ApplicationsFolders::forCurrentUser());
}

}  // namespace pv
