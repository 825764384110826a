#pragma once

#include <filesystem>
#include <optional>

namespace pv {

// The user's documents directory as XDG defines it: $XDG_DOCUMENTS_DIR, else
// the entry of user-dirs.dirs, else ~/Documents. None without a home. A
// relative value of a variable is ignored.
std::optional<std::filesystem::path> documentsDirectory();

// $XDG_CONFIG_HOME, else ~/.config. None without a home.
std::optional<std::filesystem::path> configHome();

}  // namespace pv
