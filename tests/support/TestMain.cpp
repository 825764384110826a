#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Every test process works in folders of its own, so that test programs and
// their tests can run side by side and nothing touches the user's files.
class IsolatedFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "pravik-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    std::filesystem::create_directories(root_ / "Documents");
    std::filesystem::create_directories(root_ / "config");
    setenv("XDG_DOCUMENTS_DIR", (root_ / "Documents").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace

// Where everything a test needs is installed, a skipped test is a test that
// did not run: the run fails instead of passing quietly.
int skippedWhereAllMustRun() {
  if (!std::getenv("PV_TESTS_MUST_RUN")) return 0;
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  int skipped = 0;
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const ::testing::TestInfo& test = *suite.GetTestInfo(t);
      if (!test.should_run() || !test.result()->Skipped()) continue;
      std::fprintf(stderr, "skipped, but every test must run here: %s.%s\n", suite.name(),
                   test.name());
      ++skipped;
    }
  }
  return skipped;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new IsolatedFolders);
  int status = RUN_ALL_TESTS();
  return skippedWhereAllMustRun() > 0 ? 1 : status;
}
