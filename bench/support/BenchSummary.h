#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pv::bench {

using Runs = std::vector<benchmark::BenchmarkReporter::Run>;

// Figures a benchmark program prints under its table, computed from all of
// its runs once they are done. Gives true, so that a program can register
// one as the initialiser of a static.
bool addSummary(std::function<void(const Runs&, std::ostream&)> summary);

// The real time per iteration of the named benchmark with these arguments
// ("abbrs:1000"): the median of its repetitions where there are several,
// else its one run.
std::optional<double> medianTime(const Runs& runs, const std::string& function,
                                 const std::string& args);

}  // namespace pv::bench
