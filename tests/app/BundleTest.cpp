/*
 * Checks that only an installed bundle layout is recognised from its program's path, and when an
 * install counts as the system's own.
 */
#include "app/Bundle.h"

#include <gtest/gtest.h>

#include "BundleFixture.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

TEST(BundleOfProgram, OnlyAnInstalledBundleIsOne) {
  test::TemporaryFolder root;
  fs::path bundle = test::makeBundle(root.path() / "Pravik");
  // A bin/pravik program whose sibling resources folder holds the marker yields the folder above
  // bin.
  EXPECT_EQ(bundleOfProgram(bundle / "bin" / "pravik"), bundle);

  // The build tree: the program under src/app, resources at the top.
  fs::path build = root.path() / "build";
  test::writeFile(build / "src" / "app" / "pravik", "");
  test::writeFile(build / "resources" / kBundleMarker, "");
  // The marker is present, but the program is not under bin, so there is no bundle.
  EXPECT_EQ(bundleOfProgram(build / "src" / "app" / "pravik"), std::nullopt);

  // bin/ and resources/ without the install's marker.
  fs::path unmarked = root.path() / "Unmarked";
  test::writeFile(unmarked / "bin" / "pravik", "");
  test::writeFile(unmarked / "resources" / "index.html", "");
  // The layout matches, but without the marker it is not taken as a bundle.
  EXPECT_EQ(bundleOfProgram(unmarked / "bin" / "pravik"), std::nullopt);

  EXPECT_EQ(bundleOfProgram(""), std::nullopt);
}

TEST(IsInstalledBySystem, SystemPrefixesAndFilesOfPackages) {
  test::TemporaryFolder root;
  fs::path dpkg = root.path() / "dpkg-info";
  // A package info folder: a list file holding whole-path lines, and a checksum file whose paths
  // must not count.
  test::writeFile(dpkg / "pravik.list", "/.\n/opt\n/opt/pravik/bin/pravik\n");
  test::writeFile(dpkg / "pravik.md5sums", "/home/ana/Pravik/bin/pravik\n");

  // The /usr and /usr/local prefixes count without any package list.
  EXPECT_TRUE(isInstalledBySystem("/usr", "/usr/bin/pravik", dpkg));
  EXPECT_TRUE(isInstalledBySystem("/usr/local", "/usr/local/bin/pravik", dpkg));
  EXPECT_TRUE(isInstalledBySystem("/opt/pravik", "/opt/pravik/bin/pravik", dpkg));
  // Only the packages' file lists count, and only whole lines.
  EXPECT_FALSE(isInstalledBySystem("/home/ana/Pravik", "/home/ana/Pravik/bin/pravik", dpkg));
  // "/opt" is a line of the list but "/opt/bin/pravik" is not, so a prefix of a listed line is not
  // enough.
  EXPECT_FALSE(isInstalledBySystem("/opt", "/opt/bin/pravik", dpkg));
  // Without the package folder, a program under /opt is not taken as installed by the system.
  EXPECT_FALSE(isInstalledBySystem("/opt/pravik", "/opt/pravik/bin/pravik", root.path() / "none"));
}

}  // namespace
}  // namespace pv
