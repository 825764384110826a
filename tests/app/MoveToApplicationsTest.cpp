/*
 * Runs the start-up check of MoveToApplications once per case, with every outside effect replaced
 * by a hook that records a line in events. The tests compare the whole order: ask, repoint
 * entries, release, launch, then terminate. On a failed launch the order ends with repointing
 * back, running on and showing the failure instead. A refusal is kept under kDismissedKey in a
 * DefaultsStore. The fixture's store has no file, while one test reopens a file to show the
 * refusal lasts across starts.
 */
#include "app/MoveToApplications.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BundleFixture.h"
#include "model/defaults/DefaultsStore.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

// One start of the program from a bundle in Downloads, with "/Applications"
// and the home in a temporary folder, the alerts answered by the test and
// the relaunch recorded.
class MoveToApplicationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only home is created here; each test makes the Applications folders it needs.
    folders = {root.path() / "system" / "Applications", root.path() / "home" / "Applications"};
    fs::create_directories(root.path() / "home");
    bundle = test::makeBundle(root.path() / "Downloads" / "Pravik");
  }

  std::unique_ptr<MoveToApplications> launchFrom(const fs::path& bundlePath,
                                                 std::vector<std::string> extra = {}) {
    // The program's path comes first, as in a real argument list, followed by any extra arguments.
    std::vector<std::string> arguments{(bundlePath / "bin" / "pravik").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    auto move = std::make_unique<MoveToApplications>(bundlePath / "bin" / "pravik", arguments,
                                                     folders, &defaults);
    move->ask = [this] {
      events.push_back("ask");
      return answer;
    };
    move->showFailure = [this](const std::string& reason) {
      events.push_back("failure: " + reason);
    };
    move->beforeRelaunch = [this] { events.push_back("release"); };
    // Records whether the old bundle still existed when the new copy was started.
    move->launch = [this, bundlePath](const fs::path& program,
                                      const std::vector<std::string>& args) {
      bundleAtLaunch = fs::exists(bundlePath);
      std::string line = "launch " + program.string();
      for (const auto& a : args) line += " " + a;
      events.push_back(line);
      return launchResult;
    };
    move->terminate = [this] { events.push_back("terminate"); };
    move->relaunchFailed = [this] { events.push_back("run on"); };
    move->repointEntries = [this](const fs::path& from, const fs::path& to) {
      events.push_back("repoint " + from.string() + " -> " + to.string());
    };
    return move;
  }

  // Counts as dismissed only when the stored value is exactly JSON true.
  bool dismissed() {
    auto value = defaults.object(MoveToApplications::kDismissedKey);
    return value && *value == Json(true);
  }

  test::TemporaryFolder root;
  ApplicationsFolders folders;
  fs::path bundle;
  // No file, so nothing carries over between tests.
  DefaultsStore defaults{std::nullopt};
  // By default the offer is accepted and the launch succeeds; tests change these before calling
  // launchFrom.
  bool answer = true;
  Status launchResult = Status::success();
  std::optional<bool> bundleAtLaunch;
  std::vector<std::string> events;
};

TEST_F(MoveToApplicationsTest, NoOfferWhereThereIsNothingToMoveOrTheUserIsNotThere) {
  fs::create_directories(folders.system / "Tools");
  fs::create_directories(folders.user);
  fs::path inSystem = test::makeBundle(folders.system / "Tools" / "Pravik");
  fs::path inUser = test::makeBundle(folders.user / "Pravik");
  fs::create_directory_symlink(folders.system, root.path() / "Shortcut");
  fs::path container = test::makeBundle(root.path() / "home" / "Library" / "Containers" / "Pravik");
  fs::path buildTree = root.path() / "build";
  test::writeFile(buildTree / "src" / "app" / "pravik", "");

  struct Case {
    const char* name;
    fs::path bundle;
    std::vector<std::string> arguments;
  };
  // Already in either folder, reached through a link, inside a container, in the build tree, or
  // started at login: each case must return false without a single hook being called.
  const Case cases[] = {
      {"from the system folder", inSystem, {}},
      {"from the user's folder", inUser, {}},
      {"through a link to the system folder", root.path() / "Shortcut" / "Tools" / "Pravik", {}},
      {"from a container", container, {}},
      {"from the build tree", buildTree / "src", {}},
      {"started at login", bundle, {"--launchedAtLogin"}},
  };
  for (const Case& c : cases) {
    auto move = launchFrom(c.bundle, c.arguments);
    EXPECT_FALSE(move->checkMoveToApplications()) << c.name;
  }
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(dismissed());
}

TEST_F(MoveToApplicationsTest, DecliningIsRememberedAndNoLaterStartAsks) {
  fs::path file = root.path() / "defaults.json";
  {
    DefaultsStore stored(file);
    MoveToApplications first(bundle / "bin" / "pravik", {"pravik"}, folders, &stored);
    int asked = 0;
    // The comma expression counts the question and then declines.
    first.ask = [&] { return ++asked, false; };
    EXPECT_FALSE(first.checkMoveToApplications());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(stored.object(MoveToApplications::kDismissedKey), Json(true));
  }
  // The next start reads the same file afresh.
  DefaultsStore reopened(file);
  MoveToApplications later(bundle / "bin" / "pravik", {"pravik"}, folders, &reopened);
  bool asked = false;
  later.ask = [&] { return asked = true; };
  // The reopened store holds the refusal, so no question is asked and the bundle stays where it
  // is.
  EXPECT_FALSE(later.checkMoveToApplications());
  EXPECT_FALSE(asked);
  test::expectBundleAt(bundle);
}

TEST_F(MoveToApplicationsTest, AcceptingMovesIntoTheSystemFolderAndRelaunchesFromThere) {
  fs::create_directories(folders.system);
  // The URL argument must be passed on to the relaunched copy.
  auto move = launchFrom(bundle, {"macpravik://auth?x=1"});
  EXPECT_TRUE(move->checkMoveToApplications());
  EXPECT_TRUE(move->hasRelaunched());

  fs::path moved = folders.system / "Pravik" / "bin" / "pravik";
  EXPECT_EQ(events, (std::vector<std::string>{
                        "ask",
                        "repoint " + (bundle / "bin" / "pravik").string() + " -> " + moved.string(),
                        "release",
                        "launch " + moved.string() + " macpravik://auth?x=1",
                        "terminate",
                    }));
  test::expectBundleAt(folders.system / "Pravik");
  EXPECT_EQ(bundleAtLaunch, true) << "the old bundle goes only once the copy has started";
  EXPECT_FALSE(fs::exists(bundle));
  // With a system folder present, the user's folder is not created.
  EXPECT_FALSE(fs::exists(folders.user));
  EXPECT_FALSE(dismissed());
}

TEST_F(MoveToApplicationsTest, WithoutASystemFolderTheUsersIsMadeAndUsed) {
  auto move = launchFrom(bundle);
  // With no system folder, asking for the destination creates the user's folder and returns it.
  EXPECT_EQ(move->applicationsDestination(), folders.user);
  EXPECT_TRUE(fs::is_directory(folders.user));

  EXPECT_TRUE(move->checkMoveToApplications());
  test::expectBundleAt(folders.user / "Pravik");
  EXPECT_EQ(events.back(), "terminate");
}

TEST_F(MoveToApplicationsTest, AFailedMoveShowsTheReasonKeepsRunningAndAsksAgainNextTime) {
  // The user's Applications folder is a file, so nothing can go into it.
  test::writeFile(folders.user, "not a folder");
  auto move = launchFrom(bundle);
  EXPECT_FALSE(move->checkMoveToApplications());

  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "ask");
  // The failure follows the question directly, with no repoint or launch; the file at the user's
  // folder is left as it was.
  EXPECT_EQ(events[1], "failure: " + folders.user.string() + " is not a folder.");
  test::expectBundleAt(bundle);
  EXPECT_EQ(test::readFile(folders.user), "not a folder");
  EXPECT_FALSE(dismissed());

  events.clear();
  // A failed move is not a refusal, so the next start asks again.
  EXPECT_FALSE(launchFrom(bundle)->checkMoveToApplications());
  EXPECT_EQ(events.front(), "ask");
}

// As where the Applications folder is mounted noexec: this process runs on
// from its old place, which is still whole, and the entries point there again.
TEST_F(MoveToApplicationsTest, AMovedCopyThatDoesNotStartIsReportedAndThisProcessGoesOn) {
  // The launch fails, so entries are pointed back to the old program and this process goes on.
  // Both copies must stay whole, because the old one is removed only after a successful launch.
  launchResult = Status::failure("cannot start it: Permission denied");
  auto move = launchFrom(bundle);
  EXPECT_FALSE(move->checkMoveToApplications());
  fs::path program = bundle / "bin" / "pravik";
  fs::path moved = folders.user / "Pravik" / "bin" / "pravik";
  EXPECT_EQ(events, (std::vector<std::string>{
                        "ask",
                        "repoint " + program.string() + " -> " + moved.string(),
                        "release",
                        "launch " + moved.string(),
                        "repoint " + moved.string() + " -> " + program.string(),
                        "run on",
                        "failure: cannot start it: Permission denied",
                    }));
  EXPECT_FALSE(move->hasRelaunched());
  test::expectBundleAt(bundle);
  test::expectBundleAt(folders.user / "Pravik");
  EXPECT_FALSE(dismissed());
}

}  // namespace
}  // namespace pv
