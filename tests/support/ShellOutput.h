#pragma once

#include <string>

namespace pv::test {

// The output of a command run through the shell, without the last line end.
std::string shellOutput(const std::string& command);

}  // namespace pv::test
