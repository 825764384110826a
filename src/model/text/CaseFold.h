#pragma once

#include <string>
#include <string_view>

namespace pv {

// Unicode simple case folding, scalar by scalar, so that the folding of a
// prefix is the prefix of the folding: a case-insensitive prefix match is a
// byte-wise prefix match of the folded texts. Malformed UTF-8 is copied.
std::string foldCase(std::string_view text);

// Whether the texts are equal ignoring case, in the sense of foldCase.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace pv
