#pragma once

#include <filesystem>

namespace pv {

// The folder of the program's resources (pages, icons, desktop entries,
// service configuration): `resources/` beside the folder of the executable
// in an installed bundle (<bundle>/bin/pravik, <bundle>/resources), else the
// build tree's, where the build puts them.
std::filesystem::path resourcesDirectory();

// A file in that folder; it may not exist.
std::filesystem::path resourcePath(const std::filesystem::path& relative);

}  // namespace pv
