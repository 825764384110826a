#pragma once

#include <filesystem>

#include "platform/Expected.h"

namespace pv {

// Copies the bundle into the destination folder under its own name and
// answers why not when it cannot. The copy is made beside the target under a
// temporary name and renamed into place only when complete, so an older
// copy there is replaced in one step and a failure leaves it as it was. The
// bundle stays where it is: it goes (removeOldBundle) only once the copy has
// started. Anything at the target that is not a copy of the program (a
// file, a symbolic link, another folder) is left alone and the copy fails.
Status copyBundleInto(const std::filesystem::path& bundle, const std::filesystem::path& destination,
                      const std::filesystem::path& programName);

// Removes the bundle from its old place where that folder allows it, as a
// deletable item would be; a failure leaves it there.
void removeOldBundle(const std::filesystem::path& bundle);

}  // namespace pv
