#include <gtest/gtest.h>

#include <signal.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "app/x11/RealProgramTest.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/text/Hangul.h"
#include "platform/linux/X11Pasteboard.h"
#include "support/ShellOutput.h"
#include "support/StoreTest.h"
#include "support/qt/EventLoop.h"
#include "support/x11/ClipboardManager.h"
#include "support/x11/ClipboardOwner.h"
#include "support/x11/SelectionRequestor.h"
#include "support/x11/Xclip.h"

namespace pv {
namespace {

using nlohmann::json;

constexpr const char* kKeychainItem = "service com.sample.tesk.NewPravikMac account uid";

// A photo-like image: noise does not compress, so its PNG passes one INCR
// chunk as a screenshot would.
std::string noisePNG() {
  QImage image(420, 320, QImage::Format_RGB32);
  std::mt19937 random(7);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, random() | 0xFF000000u);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// The real program ended by a signal, as a logout, a service stop or a
// closed terminal ends it.
class ProgramSignalTest : public test::RealProgramTest {
 protected:
  static constexpr const char* kUser = "signal-user";

  void TearDown() override {
    RealProgramTest::TearDown();
    // The session's keyring is shared: no other test may find this user.
    test::shellOutput(std::string("secret-tool clear ") + kKeychainItem);
  }

  // The user signed in from the keychain, with one note and its
  // abbreviation in the store the program opens: this process's.
  void signInWithNote(const std::string& abbreviation, const std::string& text) {
    ASSERT_EQ(std::system(("printf " + std::string(kUser) + " | secret-tool store --label=pravik " +
                           kKeychainItem)
                              .c_str()),
              0);
    test::emptyDatabase();
    NoteV3 note;
    note.id = "note-signal";
    note.title = "Signal";
    json words = {{"type", "text"}, {"text", text}};
    note.contentJSONString =
        json{{"type", "doc"}, {"content", {{{"type", "paragraph"}, {"content", {words}}}}}}.dump();
    note.saveObject();
    AbbrV3 abbr;
    abbr.noteID = note.id;
    abbr.userID = kUser;
    abbr.text = abbreviation;
    abbr.decomposedText = decomposeHangul(abbreviation);
    abbr.saveObject();
    environment.insert("XDG_DOCUMENTS_DIR", qEnvironmentVariable("XDG_DOCUMENTS_DIR"));
  }

  // Up once its hidden pages run, their processes its children, and its
  // socket there.
  bool upAndRunning(QProcess* program) {
    return test::waitUntil(
        [&] {
          return QFile::exists(home.filePath("runtime/pravik.socket")) &&
                 !test::shellOutput("pgrep -P " + std::to_string(program->processId())).empty();
        },
        15000);
  }

  static void send(QProcess* program, int signal) {
    ASSERT_EQ(::kill(static_cast<pid_t>(program->processId()), signal), 0);
  }
};

// A signal ends it as Quit does: status 0, the single-instance socket gone.
// One its starter ignored (nohup) it ignores too.
TEST_F(ProgramSignalTest, TermIntAndHupEndItAsQuitDoes) {
  struct Case {
    int signal;
    bool ignoredByStarter;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignoredByStarter ? ", ignored" : ""));
    // Whatever this process's own starter left.
    inChild = [c] { ::signal(c.signal, c.ignoredByStarter ? SIG_IGN : SIG_DFL); };
    QProcess* program = start({"--launchedAtLogin"});
    ASSERT_TRUE(upAndRunning(program));
    send(program, c.signal);
    if (c.ignoredByStarter) {
      EXPECT_FALSE(waitFinished(program, 1500)) << "an ignored signal ended it";
      send(program, SIGTERM);
    }
    ASSERT_TRUE(waitFinished(program, 10000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(home.filePath("runtime/pravik.socket")));
  }
}

// A SIGTERM right after the paste chord, while the write-back waits for a
// target that never reads the paste: the user's contents come back before
// the program ends, and xfce4-clipman, handed them, keeps every type.
TEST_F(ProgramSignalTest, ATermAfterThePasteLeavesTheUsersContentsWithTheClipboardManager) {
  test::ClipboardManager clipman(test::ClipboardManager::Kind::clipman);
  ASSERT_TRUE(clipman.ready()) << "xfce4-clipman did not start (scripts/install-deps)";
  signInWithNote(";bye", "Kind regards");
  const std::map<std::string, std::string> mine{
      {"UTF8_STRING", "the user's own words"},
      {"text/html", "<b>the user's own words</b>"},
      {"image/png", noisePNG()},
  };
  ASSERT_GT(mine.at("image/png").size(), X11Pasteboard::kIncrChunk);
  test::ClipboardOwner user(mine);
  ASSERT_TRUE(user.started());
  Window userWindow = test::clipboardOwnerWindow();

  QProcess* program = start({"--launchedAtLogin"});
  ASSERT_TRUE(upAndRunning(program));
  test::SelectionRequestor target({.takeFocus = true});
  ASSERT_TRUE(target.focused());
  // The program takes the clipboard for the note just before the chord. A
  // tap not yet recording misses keys: each try begins anew after a space.
  bool pasted = false;
  for (int attempt = 0; attempt < 5 && !pasted; ++attempt) {
    ASSERT_EQ(std::system("xdotool type --delay 40 ' ;bye'"), 0);
    pasted = test::waitUntil([&] { return test::clipboardOwnerWindow() != userWindow; }, 3000);
  }
  ASSERT_TRUE(pasted) << "the abbreviation was not expanded";
  send(program, SIGTERM);
  QElapsedTimer ending;
  ending.start();
  ASSERT_TRUE(waitFinished(program, 15000));
  RecordProperty("ended_ms", static_cast<int>(ending.elapsed()));
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program->exitCode(), 0);
  // The manager's reads ended the handoff, not a wait for its answer.
  EXPECT_LT(ending.elapsed(), X11Pasteboard::kManagerIdleMs);

  ASSERT_TRUE(test::waitUntil([] { return test::clipboardOwnerWindow() != None; }, 5000))
      << "nobody holds the clipboard";
  for (const auto& [type, bytes] : mine) {
    SCOPED_TRACE(type);
    std::optional<std::string> held = test::xclipRead(type);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->size(), bytes.size());
    EXPECT_TRUE(*held == bytes) << held->substr(0, 80);
  }
}

}  // namespace
}  // namespace pv
