#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pv::test {

// Converts the clipboard to each target in turn, `gapMs` apart, from a
// thread and X connection of its own, as a target that reads several types
// for one paste; this process's main loop runs meanwhile so that it can
// answer. A conversion that fails gives none.
std::vector<std::optional<std::string>> readClipboardInTurn(const std::vector<std::string>& targets,
                                                            int gapMs);

}  // namespace pv::test
