#pragma once

#include <string>
#include <vector>

namespace pv::e2e {

// The process and all of its descendants, from /proc.
std::vector<long> processTree(long pid);
// Proportional set size in KiB (smaps_rollup); 0 when the process is gone.
long pssKiB(long pid);
long treePssKiB(long pid);
std::string commandLine(long pid);
// The tree's web engine renderers (QtWebEngineProcess --type=renderer).
int rendererCount(long pid);

}  // namespace pv::e2e
