#include "Figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace pv::e2e {

double now() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return double(time.tv_sec) * 1000.0 + double(time.tv_nsec) / 1e6;
}

Spread spreadOf(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  auto rank = [&](double q) {
    size_t index = size_t(std::ceil(q * double(samples.size()))) - 1;
    return samples[std::min(index, samples.size() - 1)];
  };
  size_t n = samples.size();
  double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return {median, rank(0.95), samples.front(), samples.back()};
}

void printFigure(const std::string& name, double value, const std::string& unit) {
  std::printf("FIGURE %s: %.1f %s\n", name.c_str(), value, unit.c_str());
  std::fflush(stdout);
}

}  // namespace pv::e2e
