#include "platform/linux/URLSchemeRegistration.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace pv {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(URLSchemeRegistration, ExecLineQuotesOnlyWhereTheEntryFormatNeedsIt) {
  struct Case {
    const char* program;
    std::optional<std::string> exec;
  } cases[] = {
      {"/opt/pravik/bin/pravik", "/opt/pravik/bin/pravik %u"},
      {"/opt/100%/pravik", "/opt/100%%/pravik %u"},
      {"/home/a b/pravik", R"("/home/a b/pravik" %u)"},
      // In the quotes " ` $ \ take a backslash, which the file's string escape doubles.
      {R"(/x/"q"/$HOME/`id`/a\b)", R"("/x/\\"q\\"/\\$HOME/\\`id\\`/a\\\\b" %u)"},
      {"/x/it's", R"("/x/it's" %u)"},
      {"/x/a\nb", std::nullopt},
      {"/x/a\x01", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(execLineFor(c.program), c.exec);
  }
}

class URLSchemeRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pravik-scheme-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    root = pattern;
    const char* previous = std::getenv("XDG_DATA_HOME");
    previousDataHome = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  }
  void TearDown() override {
    if (previousDataHome)
      setenv("XDG_DATA_HOME", previousDataHome->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(root);
  }

  // A stand-in program that writes its arguments, one a line, to a file.
  std::filesystem::path standIn(const std::filesystem::path& received) {
    auto program = root / "bin" / "pravik";
    std::filesystem::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << received.string()
                           << ".tmp'\nmv '" << received.string() << ".tmp' '" << received.string()
                           << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
  }

  std::filesystem::path root;
  std::optional<std::string> previousDataHome;
};

TEST_F(URLSchemeRegistrationTest, XdgOpenHandsTheWholeURLToTheProgram) {
  auto received = root / "received";
  auto program = standIn(received);
  Status registered = registerURLScheme(program);
  ASSERT_TRUE(registered) << registered.message;

  std::string entry = readFile(root / "data" / "applications" / kURLHandlerDesktopEntry);
  EXPECT_NE(entry.find("\nExec=" + program.string() + " %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/macpravik;\n"), std::string::npos) << entry;

  QProcess query;
  query.start("xdg-mime", {"query", "default", "x-scheme-handler/macpravik"});
  ASSERT_TRUE(query.waitForFinished(10000));
  EXPECT_EQ(query.readAllStandardOutput().trimmed().toStdString(), kURLHandlerDesktopEntry);

  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "xdg-open needs a display";
  const std::string url = "macpravik://auth?uid=u%201&email=a%40b.c&access_token=t&x=1;2";
  QProcess open;
  open.start("xdg-open", {QString::fromStdString(url)});
  ASSERT_TRUE(open.waitForFinished(10000));
  EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
  for (int i = 0; i < 100 && !std::filesystem::exists(received); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(readFile(received), url + "\n");
}

// Links planted in the folder under the names of the entry and of the old
// fixed temporary name: the entry replaces its link, and neither target is
// written.
TEST_F(URLSchemeRegistrationTest, ALinkPlantedBesideTheEntryIsNotFollowed) {
  auto folder = root / "data" / "applications";
  std::filesystem::create_directories(folder);
  auto victim = root / "victim";
  std::ofstream(victim) << "the user's own file\n";
  std::filesystem::create_symlink(victim, folder / (std::string(kURLHandlerDesktopEntry) + ".tmp"));
  auto otherVictim = root / "other-victim";
  std::ofstream(otherVictim) << "another file\n";
  std::filesystem::create_symlink(otherVictim, folder / kURLHandlerDesktopEntry);

  Status registered = registerURLScheme(standIn(root / "received"));
  ASSERT_TRUE(registered) << registered.message;
  EXPECT_EQ(readFile(victim), "the user's own file\n");
  EXPECT_EQ(readFile(otherVictim), "another file\n");
  auto entry = folder / kURLHandlerDesktopEntry;
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(entry)));
  EXPECT_NE(readFile(entry).find("MimeType=x-scheme-handler/macpravik;"), std::string::npos);
}

TEST_F(URLSchemeRegistrationTest, RefusesWhatAnEntryCannotHold) {
  EXPECT_FALSE(registerURLScheme("relative/pravik"));
  EXPECT_FALSE(registerURLScheme("/x/a\nb"));
  EXPECT_FALSE(std::filesystem::exists(root / "data" / "applications" / kURLHandlerDesktopEntry));
}

}  // namespace
}  // namespace pv
