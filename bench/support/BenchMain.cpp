// The main of every benchmark program: the store lives in a folder of its
// own, under $PV_BENCH_DIR when set (for a disk rather than a memory-backed
// /tmp), removed at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  const char* parent = std::getenv("PV_BENCH_DIR");
  std::string dir =
      ((parent ? std::filesystem::path(parent) : std::filesystem::temp_directory_path()) /
       "pravik-bench-XXXXXX")
          .string();
  if (!mkdtemp(dir.data())) return 1;
  setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
