#pragma once

#include <string>

namespace pv {

// The five markup characters as character references, so text put into
// generated HTML cannot change its structure.
std::string htmlEscaped(const std::string& text);

}  // namespace pv
