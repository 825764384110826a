/*
 * Tests reading and rewriting the program in a desktop entry's Exec value, then repointing whole
 * entry files, one by one and across the autostart and applications folders found through the XDG
 * config and data homes. execProgram takes the first argument after quoting and escaping are
 * undone. execWithProgram puts a new program in its place and keeps the other arguments as they
 * were. repointDesktopEntry must change only the main group's Exec, and only when it starts the
 * old program.
 */
#include "app/DesktopEntryRepointing.h"

#include <gtest/gtest.h>

#include "BundleFixture.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

// Traced cases: "%%" becomes "%"; leading spaces are skipped. In the backslash case, four
// backslashes in the raw text become one, and \\$ and \\" become $ and a quote. An unterminated
// quote or an empty value gives no program.
TEST(ExecProgram, ReadsTheFirstArgumentAsDesktopEntriesQuoteIt) {
  struct Case {
    const char* exec;
    std::optional<std::string> program;
  };
  const Case cases[] = {
      {"pravik %u", "pravik"},
      {"/opt/Pravik/bin/pravik", "/opt/Pravik/bin/pravik"},
      {"\"/home/ana/My Apps/Pravik/bin/pravik\" --launchedAtLogin",
       "/home/ana/My Apps/Pravik/bin/pravik"},
      // Backslash, dollar and quote inside quotes; the file doubles backslashes.
      {R"("/a\\\\b/\\$c \\"d\\"/pravik" %u)", R"(/a\b/$c "d"/pravik)"},
      {"/x/100%%/pravik %u", "/x/100%/pravik"},
      {"  /x/pravik", "/x/pravik"},
      {"\"/unterminated/pravik", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(execProgram(c.exec), c.program) << c.exec;
}

TEST(ExecWithProgram, ReplacesTheProgramAndKeepsTheArgumentsByteForByte) {
  const std::string programs[] = {
      "/home/ana/Applications/Pravik/bin/pravik",
      "/home/ana/My Apps/Pravik Ünï/bin/pravik",
      R"(/tmp/a"b\c$d`e 100%/bin/pravik)",
  };
  const std::string execs[] = {
      "/old/bin/pravik %u",
      "\"/old place/bin/pravik\" --launchedAtLogin",
      R"("/old\\\\dir/bin/pravik" --flag "x\\"y")",
  };
  // Each exec is rewritten with each program and read back, so quotes, spaces, backslashes,
  // dollars, backquotes and percents must all survive the round trip.
  for (const auto& exec : execs) {
    for (const auto& program : programs) {
      auto rewritten = execWithProgram(exec, program);
      ASSERT_TRUE(rewritten) << exec;
      EXPECT_EQ(execProgram(*rewritten), program) << *rewritten;
    }
  }
  // A plain path is written unquoted; the next case shows that a path with a space is quoted.
  EXPECT_EQ(execWithProgram("/old/bin/pravik %u", "/home/ana/Applications/Pravik/bin/pravik"),
            "/home/ana/Applications/Pravik/bin/pravik %u");
  EXPECT_EQ(execWithProgram("\"/old place/bin/pravik\" --launchedAtLogin", "/new place/pravik"),
            "\"/new place/pravik\" --launchedAtLogin");
  // The old quoted program goes, while the escaped argument after it stays exactly as it was.
  EXPECT_EQ(execWithProgram(R"("/o\\\\d/pravik" --flag "x\\"y")", "/n/pravik"),
            R"(/n/pravik --flag "x\\"y")");
  // A program containing a newline cannot be written, so no Exec is returned.
  EXPECT_EQ(execWithProgram("/old/pravik", "/new\nline/pravik"), std::nullopt);
}

TEST(RepointDesktopEntry, RewritesOnlyTheExecThatStartsTheOldProgram) {
  test::TemporaryFolder root;
  const fs::path from = "/home/ana/Downloads/Pravik/bin/pravik";
  const fs::path to = "/home/ana/Applications/Pravik/bin/pravik";

  fs::path autostart = root.path() / "autostart.desktop";
  // The action group's Exec also starts the old program but must stay, since only the main group's
  // Exec is repointed.
  test::writeFile(autostart,
                  "[Desktop Entry]\nType=Application\nName=Pravik\n"
                  "Exec=\"/home/ana/Downloads/Pravik/bin/pravik\" --launchedAtLogin\n"
                  "X-GNOME-Autostart-enabled=true\n"
                  "[Desktop Action Other]\nExec=/home/ana/Downloads/Pravik/bin/pravik --other\n");
  // Owner-only permissions, which must still be in place after the rewrite.
  fs::permissions(autostart, fs::perms::owner_read | fs::perms::owner_write);
  fs::path other = root.path() / "other.desktop";
  const std::string otherText = "[Desktop Entry]\nExec=/usr/bin/editor %F\n";
  test::writeFile(other, otherText);

  // A true value means the file was rewritten; a false one means it did not need to be.
  Expected<bool> repointed = repointDesktopEntry(autostart, from, to);
  ASSERT_TRUE(repointed) << repointed.error().message;
  EXPECT_TRUE(repointed.value());
  EXPECT_EQ(test::readFile(autostart),
            "[Desktop Entry]\nType=Application\nName=Pravik\n"
            "Exec=/home/ana/Applications/Pravik/bin/pravik --launchedAtLogin\n"
            "X-GNOME-Autostart-enabled=true\n"
            "[Desktop Action Other]\nExec=/home/ana/Downloads/Pravik/bin/pravik --other\n");
  EXPECT_EQ(fs::status(autostart).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  repointed = repointDesktopEntry(other, from, to);
  ASSERT_TRUE(repointed);
  EXPECT_FALSE(repointed.value());
  EXPECT_EQ(test::readFile(other), otherText);

  // A missing file yields an error, not false.
  EXPECT_FALSE(repointDesktopEntry(root.path() / "missing.desktop", from, to));
}

TEST(RepointDesktopEntries, FollowsTheProgramInTheAutostartAndApplicationsFolders) {
  test::TemporaryFolder root;
  fs::path config = root.path() / "config";
  fs::path data = root.path() / "data";
  // The old value is saved so it can be restored after the test.
  std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  // The old program's path has a space, so the entries quote it; the new one has none and is
  // expected unquoted.
  const fs::path from = "/tmp/Down loads/Pravik/bin/pravik";
  const fs::path to = "/root/Applications/Pravik/bin/pravik";
  test::writeFile(
      config / "autostart" / "com.ovrin.Pravik.LoginItem.desktop",
      "[Desktop Entry]\nExec=\"/tmp/Down loads/Pravik/bin/pravik\" --launchedAtLogin\n");
  test::writeFile(data / "applications" / "pravik-url-handler.desktop",
                  "[Desktop Entry]\nExec=\"/tmp/Down loads/Pravik/bin/pravik\" %u\n"
                  "MimeType=x-scheme-handler/macpravik;\n");

  // No result is returned; the files are checked directly below.
  repointDesktopEntries(from, to);

  EXPECT_EQ(test::readFile(config / "autostart" / "com.ovrin.Pravik.LoginItem.desktop"),
            "[Desktop Entry]\nExec=/root/Applications/Pravik/bin/pravik --launchedAtLogin\n");
  EXPECT_EQ(test::readFile(data / "applications" / "pravik-url-handler.desktop"),
            "[Desktop Entry]\nExec=/root/Applications/Pravik/bin/pravik %u\n"
            "MimeType=x-scheme-handler/macpravik;\n");
  setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace pv
