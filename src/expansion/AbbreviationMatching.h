#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/notes/AbbrV3.h"

namespace pv {

// The user's abbreviations with non-empty text whose case-folded decomposed
// text equals the typed text's, in the database's order. Only these can be
// matched whole; the rest of the abbreviations that begin with the typed
// text cannot, so they are not read.
std::vector<AbbrV3> wholeAbbreviationCandidates(const std::string& userID,
                                                const std::string& typedText);

// The first candidate, in the given order, whose stored decomposed text
// lower-cased equals the key; the key is expected decomposed and
// lower-cased already.
std::optional<AbbrV3> findExactAbbreviation(const std::vector<AbbrV3>& candidates,
                                            const std::string& key);

}  // namespace pv
