#pragma once

#include <filesystem>
#include <optional>

namespace pv {

// The file the install writes into a bundle's resources/: what tells a
// bundle (a folder that can be moved and still runs) from the build tree.
inline constexpr const char* kBundleMarker = "pravik-bundle";

// The path of the running program, as the kernel knows it (links resolved).
std::filesystem::path runningProgram();

// The bundle around the program: the folder that holds it as bin/<name>,
// with resources/ and the install's marker in it. None for a program run
// from its build tree, where neither is there.
std::optional<std::filesystem::path> bundleOfProgram(const std::filesystem::path& program);

// Whether the folder looks like a bundle of the program of that name.
bool isBundle(const std::filesystem::path& folder, const std::filesystem::path& programName);

// Whether the system's package manager installed the program: a bundle at
// a system prefix (/usr, /usr/local, /), or a program that dpkg lists as one
// of its packages' files. The package manager owns those files, so they are
// never moved.
bool isInstalledBySystem(const std::filesystem::path& bundle, const std::filesystem::path& program,
                         const std::filesystem::path& dpkgInfo = "/var/lib/dpkg/info");

}  // namespace pv
