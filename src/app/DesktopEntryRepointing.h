#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Expected.h"

namespace pv {

// The program an Exec value starts (its first argument, unquoted), or none
// for a value that does not parse.
std::optional<std::string> execProgram(const std::string& execValue);

// The Exec value with its program replaced and its arguments kept; none when
// the new path cannot be written in an entry (control characters).
std::optional<std::string> execWithProgram(const std::string& execValue,
                                           const std::string& program);

// Rewrites the entry's Exec line when it starts the program `from`, so that
// it starts `to`; other entries are left as they are. True when it was
// rewritten.
Expected<bool> repointDesktopEntry(const std::filesystem::path& entry,
                                   const std::filesystem::path& from,
                                   const std::filesystem::path& to);

// The folders of the user's own desktop entries: autostart under the XDG
// config home and applications under the XDG data home.
std::vector<std::filesystem::path> userDesktopEntryFolders();

// Repoints every entry of those folders from one program to the other;
// failures are printed and the rest go on.
void repointDesktopEntries(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace pv
