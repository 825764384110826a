#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BundleFixture.h"
#include "app/AppDelegate.h"
#include "app/WidgetApplication.h"
#include "model/defaults/DefaultsStore.h"
#include "platform/Services.h"
#include "platform/memory/ManualMainQueue.h"
#include "platform/memory/MemoryKeyboardTap.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

// The delegate's first start-up step, for a program in a bundle in Downloads.
class AppDelegateMoveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureWidgetApplication(); }

  void SetUp() override {
    services::setMainQueue(&queue);
    bundle = test::makeBundle(root.path() / "Downloads" / "Pravik");
    delegate = std::make_unique<AppDelegate>(taps.factory(), std::vector<std::string>{"pravik"});
    folders = {root.path() / "system" / "Applications", root.path() / "home" / "Applications"};
    delegate->moveToApplications = std::make_unique<MoveToApplications>(
        bundle / "bin" / "pravik", std::vector<std::string>{"pravik"}, folders, &defaults);
    MoveToApplications& move = *delegate->moveToApplications;
    move.ask = [this] { return answer; };
    move.showFailure = [](const std::string&) {};
    move.launch = [this](const fs::path& program, const std::vector<std::string>&) {
      launched.push_back(program);
      return Status::success();
    };
    move.terminate = [this] { ++terminated; };
    move.repointEntries = [](const fs::path&, const fs::path&) {};
  }
  void TearDown() override {
    delegate.reset();
    services::setMainQueue(nullptr);
  }

  test::TemporaryFolder root;
  ManualMainQueue queue;
  MemoryKeyboardTapFactory taps;
  DefaultsStore defaults{std::nullopt};
  ApplicationsFolders folders;
  fs::path bundle;
  std::unique_ptr<AppDelegate> delegate;
  bool answer = true;
  std::vector<fs::path> launched;
  int terminated = 0;
};

TEST_F(AppDelegateMoveTest, AMovedProgramStopsItsStartUpBeforeTheTrayAndTheTap) {
  delegate->applicationDidFinishLaunching();

  EXPECT_EQ(launched, std::vector<fs::path>{folders.user / "Pravik" / "bin" / "pravik"});
  EXPECT_EQ(terminated, 1);
  EXPECT_EQ(delegate->applicationsDestination(), folders.user);
  EXPECT_FALSE(delegate->statusItem);
  EXPECT_FALSE(delegate->popover);
  EXPECT_EQ(taps.created, 0);
  EXPECT_FALSE(delegate->webView);
}

TEST_F(AppDelegateMoveTest, ADeclinedOfferGoesOnWithTheStartUp) {
  answer = false;
  testing::internal::CaptureStdout();
  delegate->applicationDidFinishLaunching();
  testing::internal::GetCapturedStdout();

  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(delegate->statusItem);
  EXPECT_TRUE(delegate->popover);
  EXPECT_EQ(taps.created, 1);
}

}  // namespace
}  // namespace pv
