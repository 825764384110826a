#pragma once

#include <string>
#include <vector>

namespace pv::e2e {

// Median and 95th percentile (nearest rank) of the samples.
struct Spread {
  double median = 0;
  double p95 = 0;
  double min = 0;
  double max = 0;
};
Spread spreadOf(std::vector<double> samples);

// Milliseconds on the monotonic clock, the one the paste targets stamp
// their events with.
double now();

// One figure on stdout, in a form easy to collect: "FIGURE name: value unit".
void printFigure(const std::string& name, double value, const std::string& unit);

}  // namespace pv::e2e
