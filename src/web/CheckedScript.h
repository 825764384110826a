#pragma once

#include <string>

#include "web/ScriptOutcome.h"

namespace pv {

// The wrapper that WebPageHost::evaluate runs in place of a script: it
// always gives a JSON text, which scriptOutcome reads. runJavaScript alone
// gives the same empty result for undefined, a throw and a missing function.
std::string checkedScript(const std::string& script);

// Reads the wrapper's result; `ran` is false when the wrapper gave nothing
// (it did not parse, or the page went away).
ScriptOutcome scriptOutcome(bool ran, const std::string& resultJSON);

}  // namespace pv
