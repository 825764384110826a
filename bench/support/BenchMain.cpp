// The main of every benchmark program: the store lives in a folder of its
// own, under $PV_BENCH_DIR when set (for a disk rather than a memory-backed
// /tmp), removed at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "BenchSummary.h"

namespace pv::bench {
namespace {

std::vector<std::function<void(const Runs&, std::ostream&)>>& summaries() {
  static std::vector<std::function<void(const Runs&, std::ostream&)>> all;
  return all;
}

// The console table, then the programs' summaries.
class SummaryReporter final : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, as the library's own reporter does.
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    runs_.insert(runs_.end(), runs.begin(), runs.end());
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& summary : summaries()) summary(runs_, GetOutputStream());
  }

 private:
  Runs runs_;
};

}  // namespace

bool addSummary(std::function<void(const Runs&, std::ostream&)> summary) {
  summaries().push_back(std::move(summary));
  return true;
}

std::optional<double> medianTime(const Runs& runs, const std::string& function,
                                 const std::string& args) {
  std::optional<double> single;
  for (const auto& run : runs) {
    if (run.run_name.function_name != function || run.run_name.args != args || run.error_occurred)
      continue;
    if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate &&
        run.aggregate_name == "median") {
      return run.GetAdjustedRealTime();
    }
    if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration)
      single = run.GetAdjustedRealTime();
  }
  return single;
}

}  // namespace pv::bench

int main(int argc, char** argv) {
  const char* parent = std::getenv("PV_BENCH_DIR");
  std::string dir =
      ((parent ? std::filesystem::path(parent) : std::filesystem::temp_directory_path()) /
       "pravik-bench-XXXXXX")
          .string();
  if (!mkdtemp(dir.data())) return 1;
  setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  pv::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
