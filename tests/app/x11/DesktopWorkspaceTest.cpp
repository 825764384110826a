/*
 * Runs DesktopWorkspace against a live X session. The first test activates real Qt windows and
 * polls which one is frontmost. The second reads WM_CLASS from raw X windows made over a second
 * Xlib connection. The third opens an address through a shell script put in BROWSER. Every test
 * skips when DISPLAY is unset, and SetUp makes sure the display application exists before any
 * widget is built.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/WidgetApplication.h"
#include "platform/linux/DesktopWorkspace.h"
#include "support/qt/EventLoop.h"

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pv {
namespace {

// The desktop as the variable form and the popover meet it: real windows
// under the window manager, addresses through xdg-open.
class DesktopWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping first means no display application is started on a session that has no X display.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    test::ensureDisplayApplication();
  }
  DesktopWorkspace workspace;
};

TEST_F(DesktopWorkspaceTest, ActivateBringsAWindowToTheFrontAndFrontmostWindowSeesIt) {
  QWidget first, second;
  first.setWindowTitle("first");
  second.setWindowTitle("second");
  first.setGeometry(100, 100, 300, 200);
  second.setGeometry(500, 100, 300, 200);
  first.show();
  second.show();
  // Showing a window is asynchronous, so both are polled for up to 3000 ms. The 300 ms spin after
  // that lets the window manager take both windows before activation is asked for.
  ASSERT_TRUE(test::waitUntil([&] { return first.isVisible() && second.isVisible(); }, 3000));
  test::spin(300);
  // winId gives the native X window id, which is the value the workspace takes as a WindowHandle.
  auto firstID = static_cast<WindowHandle>(first.winId());
  auto secondID = static_cast<WindowHandle>(second.winId());

  ASSERT_TRUE(workspace.activate(firstID));
  // activate returning true does not mean focus has already moved, so the frontmost check is
  // polled.
  EXPECT_TRUE(test::waitUntil([&] { return workspace.frontmostWindow() == firstID; }, 3000));
  ASSERT_TRUE(workspace.activate(secondID));
  EXPECT_TRUE(test::waitUntil([&] { return workspace.frontmostWindow() == secondID; }, 3000));
  // Handle 0 names no window, and activate must report false for it.
  EXPECT_FALSE(workspace.activate(0));
}

// The paste chord is chosen by the class; a window that is gone by the
// time it is asked about tells none, and the program goes on.
TEST_F(DesktopWorkspaceTest, WindowClassReadsWmClassAsItIsWritten) {
  // The test windows are made on a separate Xlib connection. XSync flushes each property before
  // the workspace reads it.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  struct Case {
    std::string bytes;  // none: no WM_CLASS at all
    std::optional<WindowClass> expected;
  };
  // WM_CLASS is the instance then the class, each NUL-terminated. The cases are: the full form (12
  // bytes); the final NUL missing (29 bytes); a lone instance with no separator; an empty instance
  // (9 bytes); and an empty property. The empty property still yields a class with two empty
  // strings rather than none.
  const Case cases[] = {
      {std::string("xterm\0XTerm\0", 12), WindowClass{"xterm", "XTerm"}},
      {std::string("xfce4-terminal\0Xfce4-terminal", 29),
       WindowClass{"xfce4-terminal", "Xfce4-terminal"}},
      {"solo", WindowClass{"solo", ""}},
      {std::string("\0Konsole\0", 9), WindowClass{"", "Konsole"}},
      {"", WindowClass{"", ""}},
  };
  for (const Case& c : cases) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    // Format 8 with the byte count as the element count writes the bytes exactly, embedded NULs
    // included. That is why the cases build std::string with explicit lengths.
    XChangeProperty(display, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(c.bytes.data()),
                    static_cast<int>(c.bytes.size()));
    XSync(display, False);
    std::optional<WindowClass> found = workspace.windowClass(static_cast<WindowHandle>(window));
    // ASSERT stops on a mismatch, so found and expected are dereferenced only when both hold a
    // value.
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.bytes;
    if (found) {
      EXPECT_EQ(found->instance, c.expected->instance) << c.bytes;
      EXPECT_EQ(found->name, c.expected->name) << c.bytes;
    }
    XDestroyWindow(display, window);
  }

  // A window that never had WM_CLASS set must give nullopt, unlike the empty-property case above.
  Window bare = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  XSync(display, False);
  EXPECT_FALSE(workspace.windowClass(static_cast<WindowHandle>(bare))) << "no WM_CLASS";
  XDestroyWindow(display, bare);
  XSync(display, False);
  // After XDestroyWindow and XSync the id names no window. The query then meets an X error, and
  // the answer must still be nullopt.
  EXPECT_FALSE(workspace.windowClass(static_cast<WindowHandle>(bare))) << "gone";
  EXPECT_FALSE(workspace.windowClass(0));
  // Still answering after the error the gone window brought.
  QWidget shown;
  shown.show();
  ASSERT_TRUE(test::waitUntil([&] { return shown.isVisible(); }, 3000));
  // A class read from a freshly shown window shows the workspace still answers after that X error.
  EXPECT_TRUE(workspace.windowClass(static_cast<WindowHandle>(shown.winId())));
  XCloseDisplay(display);
}

TEST_F(DesktopWorkspaceTest, OpenURLHandsTheAddressToTheDefaultBrowser) {
  QTemporaryDir folder;
  QString browser = folder.filePath("browser");
  QString opened = folder.filePath("opened");
  QFile script(browser);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // printf '%s' writes the first argument with no trailing newline, so the file holds exactly the
  // address the browser received.
  script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n").toUtf8());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QByteArray saved = qgetenv("BROWSER");
  // The previous BROWSER is saved so it can be put back after the test.
  qputenv("BROWSER", browser.toUtf8());

  EXPECT_TRUE(workspace.openURL("http://127.0.0.1:3000/auth/bridge?p=mac"));
  // The script runs as another process, so its output file is polled for up to 5000 ms.
  EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(opened); }, 5000));
  QFile result(opened);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  EXPECT_EQ(result.readAll(), "http://127.0.0.1:3000/auth/bridge?p=mac");

  EXPECT_FALSE(workspace.openURL("not an address"));
  // An empty saved value is taken as unset, so BROWSER is removed rather than set to empty.
  if (saved.isEmpty()) {
    qunsetenv("BROWSER");
  } else {
    qputenv("BROWSER", saved);
  }
}

}  // namespace
}  // namespace pv
