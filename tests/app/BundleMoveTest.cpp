/*
 * Exercises copying a bundle into an Applications folder and removing it from its old place as a
 * separate step. Each test gets a fresh fixture: a version-2 bundle in Downloads and an empty
 * Applications folder under a temporary root. Success must leave exactly one entry, named after
 * the bundle, with its execute permission and relative library link kept, and the source untouched
 * until removeOldBundle runs. Failures must return a false Status whose message gives the reason,
 * leave the source whole and leave nothing under a temporary name.
 */
#include "app/BundleMove.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "BundleFixture.h"

namespace pv {
namespace {

namespace fs = std::filesystem;
using test::entriesOf;
using test::readFile;

class BundleMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    downloads = root.path() / "Downloads";
    applications = root.path() / "Applications";
    fs::create_directories(applications);
    // Version "2" makes the contents differ from an older copy made with makeBundle's default
    // version "1", so the checks can tell which copy is at a place.
    bundle = test::makeBundle(downloads / "Pravik", "2");
  }

  // The bundle at its old place, untouched.
  void expectBundleIntact(const fs::path& at) {
    EXPECT_EQ(readFile(at / "bin" / "pravik"), "#!/bin/sh\n# program 2\n");
    EXPECT_EQ(readFile(at / "resources" / "pages" / "index.html"), "<p>page 2</p>");
  }

  test::TemporaryFolder root;
  fs::path downloads;
  fs::path applications;
  fs::path bundle;
};

TEST_F(BundleMoveTest, CopiesTheWholeBundleAndRemovesItFromItsOldPlaceOnlyWhenAsked) {
  Status moved = copyBundleInto(bundle, applications, "pravik");
  ASSERT_TRUE(moved) << moved.message;

  fs::path target = applications / "Pravik";
  expectBundleIntact(target);
  EXPECT_TRUE(fs::is_regular_file(target / "resources" / kBundleMarker));
  // The program must keep its owner execute bit in the copy.
  EXPECT_NE(fs::status(target / "bin" / "pravik").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  ASSERT_TRUE(fs::is_symlink(target / "lib" / "libnote.so"));
  // The link must be copied as a link with its relative target, not followed into a second file.
  EXPECT_EQ(fs::read_symlink(target / "lib" / "libnote.so"), "libnote.so.1");
  // Nothing left under a temporary name.
  EXPECT_EQ(entriesOf(applications), std::vector<std::string>{"Pravik"});
  // The copy may yet fail to start: the bundle stays until then.
  expectBundleIntact(bundle);
  // Removing the source is a separate call, made only after the new copy is known to start.
  removeOldBundle(bundle);
  EXPECT_FALSE(fs::exists(bundle));
  expectBundleIntact(target);
}

TEST_F(BundleMoveTest, ReplacesAnOlderCopyWhole) {
  fs::path older = test::makeBundle(applications / "Pravik", "1");
  // This file exists only in the older copy; its absence afterwards shows the old folder was
  // replaced whole, not merged into.
  test::writeFile(older / "resources" / "only-in-1.html", "old");

  Status moved = copyBundleInto(bundle, applications, "pravik");
  ASSERT_TRUE(moved) << moved.message;

  // The older copy's path now holds version 2.
  expectBundleIntact(older);
  EXPECT_FALSE(fs::exists(older / "resources" / "only-in-1.html"));
  EXPECT_EQ(entriesOf(applications), std::vector<std::string>{"Pravik"});
}

TEST_F(BundleMoveTest, PathsWithSpacesAndNonAsciiLetters) {
  // Spaces and accented and Hangul letters appear in both the source and the destination; the copy
  // keeps the source folder's own name.
  fs::path spaced = test::makeBundle(root.path() / "Mes téléchargements" / "Pravik Ünï 한글", "2");
  fs::path destination = root.path() / "home" / "Мои Applications";
  fs::create_directories(destination);

  Status moved = copyBundleInto(spaced, destination, "pravik");
  ASSERT_TRUE(moved) << moved.message;
  expectBundleIntact(destination / "Pravik Ünï 한글");
  removeOldBundle(spaced);
  EXPECT_FALSE(fs::exists(spaced));
}

TEST_F(BundleMoveTest, SomethingElseAtTheTargetIsLeftAloneAndTheMoveFails) {
  fs::path target = applications / "Pravik";
  fs::path elsewhere = root.path() / "Notes";
  test::writeFile(elsewhere / "letter.txt", "keep me");

  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  };
  // Three kinds of thing at the target: a plain file, a link to the Notes folder, and a folder
  // without the bundle marker. Each must survive, and the message must contain its reason.
  const Case cases[] = {
      {"a file", [&] { test::writeFile(target, "a file of the user"); }, "is a file"},
      {"a link", [&] { fs::create_directory_symlink(elsewhere, target); }, "is a symbolic link"},
      {"another folder", [&] { test::writeFile(target / "letter.txt", "keep me"); },
       "is a folder that is not a copy of Pravik"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    Status moved = copyBundleInto(bundle, applications, "pravik");
    EXPECT_FALSE(moved);
    EXPECT_NE(moved.message.find(c.reason), std::string::npos) << moved.message;
    expectBundleIntact(bundle);
    EXPECT_EQ(test::readFile(elsewhere / "letter.txt"), "keep me");
    EXPECT_EQ(entriesOf(applications), std::vector<std::string>{"Pravik"});
    // symlink_status is used so that a link is judged as a link. A file must keep its text, and a
    // folder must keep its letter. For a link, the letter in Notes was already checked above.
    if (fs::is_regular_file(fs::symlink_status(target))) {
      EXPECT_EQ(readFile(target), "a file of the user");
    } else if (!fs::is_symlink(fs::symlink_status(target))) {
      EXPECT_EQ(readFile(target / "letter.txt"), "keep me");
    }
    // remove_all on a link removes only the link, so Notes stays for the next case.
    fs::remove_all(target);
  }
}

TEST_F(BundleMoveTest, AFolderThatCannotBeWrittenFailsWithTheReason) {
  // Without the attribute the test could not prove anything, so it stops here.
  ASSERT_TRUE(test::setImmutable(applications, true)) << "the file system refuses the attribute";
  Status moved = copyBundleInto(bundle, applications, "pravik");
  test::setImmutable(applications, false);

  EXPECT_FALSE(moved);
  EXPECT_NE(moved.message.find("cannot write in " + applications.string()), std::string::npos)
      << moved.message;
  // Root is refused by the immutable attribute with "Operation not permitted"; other users are
  // refused by plain permissions with "Permission denied".
  EXPECT_NE(moved.message.find(getuid() == 0 ? "Operation not permitted" : "Permission denied"),
            std::string::npos)
      << moved.message;
  expectBundleIntact(bundle);
  // Not even a temporary folder may be left in the locked folder.
  EXPECT_TRUE(entriesOf(applications).empty());
}

TEST_F(BundleMoveTest, AnOlderCopyThatCannotBeReplacedOrRemovedStaysWhole) {
  fs::path older = test::makeBundle(applications / "Pravik", "1");
  // An immutable older copy cannot have its entries renamed or removed, so the replacement must
  // fail before anything in it is touched.
  ASSERT_TRUE(test::setImmutable(older, true)) << "the file system refuses the attribute";
  Status moved = copyBundleInto(bundle, applications, "pravik");
  test::setImmutable(older, false);

  EXPECT_FALSE(moved);
  EXPECT_NE(moved.message.find("cannot replace the older copy at " + older.string()),
            std::string::npos)
      << moved.message;
  expectBundleIntact(bundle);
  // Not a file of the older copy is gone, and no temporary copy stays.
  EXPECT_EQ(readFile(older / "bin" / "pravik"), "#!/bin/sh\n# program 1\n");
  EXPECT_EQ(readFile(older / "resources" / "pages" / "index.html"), "<p>page 1</p>");
  EXPECT_EQ(entriesOf(applications), std::vector<std::string>{"Pravik"});
}

TEST_F(BundleMoveTest, AFailedCopyLeavesNoPartOfIt) {
  // A folder of the bundle that cannot be read stops the copy part way.
  test::writeFile(bundle / "resources" / "locked" / "secret.txt", "x");
  // A named pipe among the resources is expected to make the copy fail part way through.
  fs::path fifo = bundle / "resources" / "locked" / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Status moved = copyBundleInto(bundle, applications, "pravik");

  EXPECT_FALSE(moved);
  EXPECT_NE(moved.message.find("cannot copy"), std::string::npos) << moved.message;
  expectBundleIntact(bundle);
  // The partial copy must be gone from Applications.
  EXPECT_TRUE(entriesOf(applications).empty());
}

TEST_F(BundleMoveTest, TheBundleIsKeptWhereItsFolderForbidsRemoval) {
  // A locked Downloads folder keeps the bundle from being unlinked. The copy must still succeed,
  // and removeOldBundle must leave both copies whole.
  ASSERT_TRUE(test::setImmutable(downloads, true)) << "the file system refuses the attribute";
  Status moved = copyBundleInto(bundle, applications, "pravik");
  removeOldBundle(bundle);
  test::setImmutable(downloads, false);

  ASSERT_TRUE(moved) << moved.message;
  expectBundleIntact(applications / "Pravik");
  expectBundleIntact(bundle);
}

}  // namespace
}  // namespace pv
