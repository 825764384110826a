#pragma once

#include <optional>
#include <string>

namespace pv::e2e {

// The program's popover as a screen reader sees it (the accessibility bus).
namespace popover {
bool press(long pid, const std::string& button);
// The value shown beside a row's label ("Note Count").
std::optional<std::string> valueOf(long pid, const std::string& label);
bool shows(long pid, const std::string& name);
}  // namespace popover

}  // namespace pv::e2e
