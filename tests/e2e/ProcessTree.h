#pragma once

#include <string>
#include <vector>

namespace pv::e2e {

// The process and all of its descendants, from /proc.
std::vector<long> processTree(long pid);
// Proportional set size in KiB (smaps_rollup); 0 when the process is gone.
long pssKiB(long pid);
long treePssKiB(long pid);
// Unique set size in KiB: the pages no other process maps. Unlike the PSS it
// does not shrink when other programs of the machine map the same libraries.
long ussKiB(long pid);
long treeUssKiB(long pid);
std::string commandLine(long pid);
// The tree's web engine renderers (QtWebEngineProcess --type=renderer).
int rendererCount(long pid);
// What a web engine process is for (its --type: zygote, renderer,
// gpu-process, utility); "main" for any other process.
std::string processType(long pid);

}  // namespace pv::e2e
