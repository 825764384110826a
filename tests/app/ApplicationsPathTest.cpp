/*
 * Checks whether a program's path counts as inside an Applications folder, first on plain strings
 * and then on a real temporary tree with symbolic links. The string cases require the folder, then
 * a slash, then some path component that is exactly "Applications", compared case-sensitively. The
 * tree cases expect the bundle's resolved place to decide, not the path it was reached by. The
 * last test changes HOME, which every test in the process shares, and puts it back afterwards.
 */
#include "app/ApplicationsPath.h"

#include <gtest/gtest.h>

#include "BundleFixture.h"

namespace pv {
namespace {

// "/ApplicationsBackup/Pravik" fails because the character after "/Applications" is 'B', not a
// slash. "/home/ana" passes because a later component, "Applications", matches exactly.
TEST(IsInApplicationsPath, NeedsTheFolderFollowedBySlashAndAnApplicationsComponent) {
  struct Case {
    const char* folder;
    const char* path;
    bool expected;
  };
  const Case cases[] = {
      {"/Applications", "/Applications/Pravik", true},
      {"/Applications", "/Applications/Tools/Editors/Pravik", true},
      {"/Applications", "/ApplicationsBackup/Pravik", false},
      {"/Applications", "/Applications", false},
      {"/Applications", "/applications/Pravik", false},
      {"/Applications", "/Downloads/Pravik", false},
      {"/home/ana/Applications", "/home/ana/Applications/Pravik", true},
      {"/home/ana/Applications", "/home/ana/ApplicationsOld/Pravik", false},
      // The folder matches, but no component is exactly "Applications".
      {"/home/ana/Apps", "/home/ana/Apps/Pravik", false},
      {"/home/ana", "/home/ana/Downloads/Applications/Pravik", true},
  };
  for (const Case& c : cases) {
    // The folder and path are streamed into the failure so a failing case names itself.
    EXPECT_EQ(isInApplicationsPath(c.folder, c.path), c.expected) << c.folder << " " << c.path;
  }
}

TEST(IsRunningFromApplications, ResolvesLinksAndTakesEitherFolder) {
  test::TemporaryFolder root;
  const auto base = root.path();
  // The system folder comes first and the user's folder second, both under the temporary root.
  ApplicationsFolders folders{base / "Applications", base / "home" / "Applications"};
  std::filesystem::create_directories(folders.system / "Tools" / "Pravik");
  std::filesystem::create_directories(folders.user / "Pravik");
  std::filesystem::create_directories(base / "ApplicationsBackup" / "Pravik");
  std::filesystem::create_directories(base / "Downloads" / "Pravik");
  // Shortcut/Tools/Pravik resolves into the system folder, so it is expected to count.
  std::filesystem::create_symlink(folders.system, base / "Shortcut");
  // This link sits inside the user's folder but resolves to Downloads/Pravik, so the case through
  // it is expected to be false.
  std::filesystem::create_symlink(base / "Downloads" / "Pravik", folders.user / "Linked");

  struct Case {
    std::filesystem::path bundle;
    bool expected;
  };
  // A trailing empty component, which gives the path a final slash, must still match.
  const Case cases[] = {
      {folders.system / "Tools" / "Pravik", true},
      {folders.user / "Pravik", true},
      {folders.user / "Pravik" / "", true},
      {base / "Shortcut" / "Tools" / "Pravik", true},
      {base / "ApplicationsBackup" / "Pravik", false},
      {base / "Downloads" / "Pravik", false},
      // A link in Applications to a bundle elsewhere: the bundle is elsewhere.
      {folders.user / "Linked", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isRunningFromApplications(c.bundle, folders), c.expected) << c.bundle;
  }

  // Folders given with a trailing slash must match and reject just as the bare ones do.
  ApplicationsFolders withSlash{folders.system.string() + "/", folders.user.string() + "/"};
  EXPECT_TRUE(isRunningFromApplications(folders.user / "Pravik", withSlash));
  EXPECT_FALSE(isRunningFromApplications(base / "Downloads" / "Pravik", withSlash));
}

TEST(ApplicationsFolders, TheUsersIsApplicationsInTheHome) {
  const char* home = std::getenv("HOME");
  std::string saved = home ? home : "";
  setenv("HOME", "/home/ana", 1);
  // forCurrentUser is expected to take the user's folder from HOME and to keep the system folder
  // fixed.
  ApplicationsFolders folders = ApplicationsFolders::forCurrentUser();
  EXPECT_EQ(folders.system, "/Applications");
  EXPECT_EQ(folders.user, "/home/ana/Applications");
  // HOME is restored, or unset if it was unset, so later tests see the environment they started
  // with.
  if (home)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
}  // namespace pv
