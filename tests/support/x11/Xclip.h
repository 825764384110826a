#pragma once

#include <optional>
#include <string>

namespace pv::test {

// The clipboard (or "primary") converted to the target by xclip, another X
// client, with this process's main loop running meanwhile so that it can
// answer; none when xclip fails (no owner, target not offered).
std::optional<std::string> xclipRead(const std::string& target,
                                     const std::string& selection = "clipboard");

}  // namespace pv::test
