#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/Expected.h"

namespace pv {

// Writes the text to a new file of its own beside the target (mkstemp, so a
// name planted there beforehand is never opened), flushes it and renames it
// over the target: a reader sees the old file or the new one, never a part.
// The folder is made when missing.
Status replaceFileAtomically(const std::filesystem::path& target, const std::string& text,
                             mode_t mode);

}  // namespace pv
