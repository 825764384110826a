#include "platform/Directories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace pv {
namespace {

namespace fs = std::filesystem;

// A home of its own with the XDG variables set as each case says; the
// process's values come back afterwards.
class DirectoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
      if (const char* value = std::getenv(name)) saved[name] = value;
    }
    home = fs::temp_directory_path() / ("dirs-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    setenv("HOME", home.c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
      auto it = saved.find(name);
      if (it == saved.end()) {
        unsetenv(name);
      } else {
        setenv(name, it->second.c_str(), 1);
      }
    }
    fs::remove_all(home);
  }

  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  void writeUserDirs(const std::string& line) {
    std::ofstream(home / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                       << line << "\n";
  }

  std::map<std::string, std::string> saved;
  fs::path home;
};

// The base-directory rules say a relative value is to be ignored.
TEST_F(DirectoriesTest, RelativeVariablesAreIgnored) {
  struct Case {
    std::optional<std::string> configHome;
    std::optional<std::string> documentsDir;
    fs::path expectedConfig;
    fs::path expectedDocuments;
  };
  const Case cases[] = {
      {"/abs/config", "/abs/docs", "/abs/config", "/abs/docs"},
      {"relative/config", "relative/docs", home / ".config", home / "Documents"},
      {"./config", std::nullopt, home / ".config", home / "Documents"},
      {"", "", home / ".config", home / "Documents"},
  };
  for (const auto& c : cases) {
    set("XDG_CONFIG_HOME", c.configHome);
    set("XDG_DOCUMENTS_DIR", c.documentsDir);
    EXPECT_EQ(configHome(), c.expectedConfig) << c.configHome.value_or("(unset)");
    EXPECT_EQ(documentsDirectory(), c.expectedDocuments) << c.documentsDir.value_or("(unset)");
  }
}

TEST_F(DirectoriesTest, UserDirsEntryIsReadAsTheShellWouldReadIt) {
  unsetenv("XDG_DOCUMENTS_DIR");
  set("XDG_CONFIG_HOME", "relative/config");  // user-dirs.dirs is then in ~/.config
  const std::pair<std::string, fs::path> cases[] = {
      {R"(XDG_DOCUMENTS_DIR="$HOME/Papers")", home / "Papers"},
      {R"(XDG_DOCUMENTS_DIR="/srv/shared docs")", "/srv/shared docs"},
      {R"(XDG_DOCUMENTS_DIR="$HOME/My \"Docs\"")", home / R"(My "Docs")"},
      {R"(XDG_DOCUMENTS_DIR="$HOME/back\\slash\$")", home / R"(back\slash$)"},
      // Neither under $HOME nor absolute: ignored.
      {R"(XDG_DOCUMENTS_DIR="Papers")", home / "Documents"},
  };
  for (const auto& [line, expected] : cases) {
    writeUserDirs(line);
    EXPECT_EQ(documentsDirectory(), expected) << line;
  }
}

}  // namespace
}  // namespace pv
