#include "platform/Resources.h"

#include <system_error>

namespace pv {

std::filesystem::path resourcesDirectory() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    auto bundled = executable.parent_path().parent_path() / "resources";
    if (std::filesystem::is_directory(bundled, error)) return bundled;
  }
  return PV_BUILD_RESOURCES_DIR;
}

std::filesystem::path resourcePath(const std::filesystem::path& relative) {
  return resourcesDirectory() / relative;
}

}  // namespace pv
