#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Expected.h"

namespace pv {

// The desktop entry that routes macpravik: URLs to the program, under the
// name it has in resources/ and in the applications folder.
inline constexpr const char* kURLHandlerDesktopEntry = "pravik-url-handler.desktop";

// The user's applications folder: $XDG_DATA_HOME/applications, or
// ~/.local/share/applications when that is unset or not absolute.
std::optional<std::filesystem::path> userApplicationsDirectory();

// The entry's Exec value for the program: its path, quoted where desktop
// entries want it, then %u. None for a path that an entry cannot hold (control characters).
std::optional<std::string> execLineFor(const std::filesystem::path& program);

// Writes the entry for the program (an absolute path) into the user's
// applications folder, makes it the default handler of
// x-scheme-handler/macpravik with xdg-mime, and refreshes the desktop
// database where update-desktop-database is installed.
Status registerURLScheme(const std::filesystem::path& program);

}  // namespace pv
