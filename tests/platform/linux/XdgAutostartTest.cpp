#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/XdgAutostart.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdentifier = "com.ovrin.Pravik.LoginItem";

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "autostart-test-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    root = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, ignored);
    fs::remove_all(root, ignored);
  }

  fs::path root;
};

TEST_F(XdgAutostartTest, RegisterWritesAnEntryThatStartsTheProgramAtLoginAndUnregisterRemovesIt) {
  XdgAutostart items("/opt/Pravik App/bin/pravik", root / "autostart");
  EXPECT_FALSE(items.isEnabled(kIdentifier));

  ASSERT_TRUE(items.registerItem(kIdentifier).ok());
  fs::path entry = root / "autostart" / "com.ovrin.Pravik.LoginItem.desktop";
  std::string text = readFile(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/Pravik App/bin/pravik\" --launchedAtLogin\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(items.isEnabled(kIdentifier));
  // Written beside the entry and renamed over it: nothing else is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "autostart"), fs::directory_iterator()), 1);

  ASSERT_TRUE(items.unregisterItem(kIdentifier).ok());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(items.isEnabled(kIdentifier));
  EXPECT_TRUE(items.unregisterItem(kIdentifier).ok()) << "removing a missing entry is no failure";
}

TEST_F(XdgAutostartTest, AHiddenEntryCountsAsOffUntilRegisteredAgain) {
  XdgAutostart items("/usr/bin/pravik", root);
  std::ofstream(root / "com.ovrin.Pravik.LoginItem.desktop")
      << "[Desktop Entry]\nType=Application\nExec=pravik\nHidden=true\n";
  EXPECT_FALSE(items.isEnabled(kIdentifier));
  // Another group's Hidden key is not the entry's.
  std::ofstream(root / "other.desktop")
      << "[Desktop Entry]\nExec=x\n[Desktop Action Hide]\nHidden=true\n";
  EXPECT_TRUE(items.isEnabled("other"));

  ASSERT_TRUE(items.registerItem(kIdentifier).ok());
  EXPECT_TRUE(items.isEnabled(kIdentifier));
}

TEST_F(XdgAutostartTest, DefaultFolderIsUnderTheConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  std::string previous = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  XdgAutostart items("/usr/bin/pravik");
  EXPECT_EQ(items.entryPath(kIdentifier),
            root / "autostart" / "com.ovrin.Pravik.LoginItem.desktop");
  EXPECT_TRUE(items.registerItem(kIdentifier).ok());
  EXPECT_TRUE(fs::exists(root / "autostart" / "com.ovrin.Pravik.LoginItem.desktop"));
  if (saved) setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
}

TEST_F(XdgAutostartTest, AFolderThatCannotBeWrittenFailsWithTheReason) {
  // A file where the folder should be stops root as well as anyone.
  std::ofstream(root / "autostart") << "not a folder";
  XdgAutostart items("/usr/bin/pravik", root / "autostart");
  Status status = items.registerItem(kIdentifier);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message.find((root / "autostart").string()), std::string::npos)
      << status.message;
  EXPECT_FALSE(items.isEnabled(kIdentifier));
  EXPECT_EQ(readFile(root / "autostart"), "not a folder");

  // An entry that is a folder cannot be removed as a file.
  fs::create_directories(root / "other" / "com.ovrin.Pravik.LoginItem.desktop" / "inside");
  XdgAutostart stuck("/usr/bin/pravik", root / "other");
  EXPECT_FALSE(stuck.unregisterItem(kIdentifier).ok());
}

TEST_F(XdgAutostartTest, IdentifiersThatWouldLeaveTheFolderAreRefused) {
  XdgAutostart items("/usr/bin/pravik", root / "autostart");
  for (const char* identifier : {"", "../escape", "a/b", ".hidden"}) {
    EXPECT_FALSE(items.registerItem(identifier).ok()) << identifier;
  }
  EXPECT_FALSE(fs::exists(root / "escape.desktop"));
}

TEST(DesktopExecArgumentTest, QuotesWhatTheExecKeyWouldOtherwiseRead) {
  struct Case {
    const char* path;
    const char* written;
  };
  const Case cases[] = {
      {"/usr/bin/pravik", R"("/usr/bin/pravik")"},
      {"/opt/my app/pravik", R"("/opt/my app/pravik")"},
      {R"(/opt/a"b)", R"("/opt/a\\"b")"},
      {"/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`")"},
      {R"(/opt/back\slash)", R"("/opt/back\\\\slash")"},
      {"/opt/100%/pravik", R"("/opt/100%%/pravik")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExecArgument(c.path), c.written) << c.path;
}

}  // namespace
}  // namespace pv
