/*
 * Tests the first start-up step of AppDelegate for a program whose bundle sits in Downloads.
 * StepsDelegate replaces every later step with one that only records its name. The fixture swaps
 * the hooks of MoveToApplications for lambdas that report the fixture's answer, record launches
 * and count terminations. Accepting the move launches the copy in the user Applications folder,
 * terminates once and runs none of the later steps. Declining runs all seven later steps in order.
 */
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

// Records the start-up steps after the first; they stay the delegate's own.
class StepsDelegate : public AppDelegate {
 public:
  using AppDelegate::AppDelegate;
  // Each override records its name instead of doing the step, so the test sees which steps ran and
  // in what order without a tray, popover or tap.
  void configureCloudServices() override { steps.push_back("cloud"); }
  void setUpStatusItem() override { steps.push_back("statusItem"); }
  void setUpPopover() override { steps.push_back("popover"); }
  void installEventTap() override { steps.push_back("eventTap"); }
  void decideLaunchPresentation(bool) override { steps.push_back("presentation"); }
  void bindStreams() override { steps.push_back("streams"); }
  void createHiddenEditor() override { steps.push_back("editor"); }
  std::vector<std::string> steps;
};

// The delegate's first start-up step, for a program in a bundle in Downloads.
class AppDelegateMoveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureWidgetApplication(); }

  void SetUp() override {
    // The main queue is installed before the delegate is built, and TearDown removes it only after
    // the delegate is gone.
    services::setMainQueue(&queue);
    bundle = test::makeBundle(root.path() / "Downloads" / "Pravik");
    delegate = std::make_unique<StepsDelegate>(taps.factory(), std::vector<std::string>{"pravik"});
    folders = {root.path() / "system" / "Applications", root.path() / "home" / "Applications"};
    delegate->moveToApplications = std::make_unique<MoveToApplications>(
        bundle / "bin" / "pravik", std::vector<std::string>{"pravik"}, folders, &defaults);
    MoveToApplications& move = *delegate->moveToApplications;
    // Each test picks whether the move is accepted by setting answer before launching.
    move.ask = [this] { return answer; };
    move.showFailure = [](const std::string&) {};
    // Records the program path instead of starting a process, and reports success so the move goes
    // on to terminate.
    move.launch = [this](const fs::path& program, const std::vector<std::string>&) {
      launched.push_back(program);
      return Status::success();
    };
    move.terminate = [this] { ++terminated; };
    // Does nothing, so the test touches no entries outside the temporary folder.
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
  std::unique_ptr<StepsDelegate> delegate;
  bool answer = true;
  std::vector<fs::path> launched;
  int terminated = 0;
};

TEST_F(AppDelegateMoveTest, AMovedProgramStopsItsStartUpBeforeTheTrayAndTheTap) {
  // Stdout is captured and discarded so the start-up's printed lines stay out of the test output.
  testing::internal::CaptureStdout();
  delegate->applicationDidFinishLaunching();
  testing::internal::GetCapturedStdout();

  // The bundle keeps its name "Pravik" and its relative bin/pravik path inside folders.user.
  EXPECT_EQ(launched, std::vector<fs::path>{folders.user / "Pravik" / "bin" / "pravik"});
  EXPECT_EQ(terminated, 1);
  EXPECT_EQ(delegate->applicationsDestination(), folders.user);
  // An empty list shows the start-up stopped right after the move.
  EXPECT_TRUE(delegate->steps.empty());
}

TEST_F(AppDelegateMoveTest, ADeclinedOfferGoesOnWithTheStartUp) {
  answer = false;
  testing::internal::CaptureStdout();
  delegate->applicationDidFinishLaunching();
  testing::internal::GetCapturedStdout();

  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(terminated, 0);
  // All seven steps, in exactly this order.
  EXPECT_EQ(delegate->steps, (std::vector<std::string>{"cloud", "statusItem", "popover", "eventTap",
                                                       "presentation", "streams", "editor"}));
}

}  // namespace
}  // namespace pv
