/*
 * Finds the folder the running program was installed into and whether the system's package manager
 * owns it. The kernel's link for the process gives the program. Its grandparent counts as a bundle
 * only when bin/<name> and the resources marker are both regular files. A bundle is
 * system-installed at a fixed prefix or when a dpkg file list names the program.
 */
#include "app/Bundle.h"

#include <fstream>
#include <string>
#include <system_error>

namespace pv {

std::filesystem::path runningProgram() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  // An empty path when the link cannot be read; bundleOfProgram then answers none.
  return error ? std::filesystem::path() : program;
}

bool isBundle(const std::filesystem::path& folder, const std::filesystem::path& programName) {
  std::error_code error;
  return std::filesystem::is_regular_file(folder / "bin" / programName, error) &&
         std::filesystem::is_regular_file(folder / "resources" / kBundleMarker, error);
}

std::optional<std::filesystem::path> bundleOfProgram(const std::filesystem::path& program) {
  // For example /opt/x/bin/tool gives /opt/x as the candidate, while /opt/x/tool gives none
  // because its parent is not bin.
  if (program.empty() || program.parent_path().filename() != "bin") return std::nullopt;
  std::filesystem::path bundle = program.parent_path().parent_path();
  if (!isBundle(bundle, program.filename())) return std::nullopt;
  return bundle;
}

bool isInstalledBySystem(const std::filesystem::path& bundle, const std::filesystem::path& program,
                         const std::filesystem::path& dpkgInfo) {
  std::filesystem::path normal = bundle.lexically_normal();
  // The comparison is lexical only, so a link to /usr elsewhere is not matched here.
  if (normal == "/" || normal == "/usr" || normal == "/usr/local") return true;
  std::error_code error;
  std::filesystem::directory_iterator lists(dpkgInfo, error);
  if (error) return false;
  const std::string wanted = program.string();
  for (const auto& entry : lists) {
    // Each .list file names one installed path per line; a match needs the line to equal the
    // program's path exactly as given.
    if (entry.path().extension() != ".list") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line == wanted) return true;
    }
  }
  return false;
}

}  // namespace pv
