#pragma once

#include <filesystem>

#include "platform/Expected.h"

namespace pv {

// Moves the bundle into the destination folder under its own name and
// answers why not when it cannot. The copy is made beside the target under a
// temporary name and renamed into place only when complete, so an older
// copy there is replaced in one step and a failure leaves it as it was; the
// bundle is removed from its old place last, where that folder allows it.
// Anything at the target that is not a copy of the program (a file, a
// symbolic link, another folder) is left alone and the move fails.
Status moveBundle(const std::filesystem::path& bundle, const std::filesystem::path& destination,
                  const std::filesystem::path& programName);

}  // namespace pv
