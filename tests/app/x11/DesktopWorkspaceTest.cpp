#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>

#include "app/WidgetApplication.h"
#include "platform/linux/DesktopWorkspace.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

// The desktop as the variable form and the popover meet it: real windows
// under the window manager, addresses through xdg-open.
class DesktopWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  ASSERT_TRUE(test::waitUntil([&] { return first.isVisible() && second.isVisible(); }, 3000));
  test::spin(300);
  auto firstID = static_cast<WindowHandle>(first.winId());
  auto secondID = static_cast<WindowHandle>(second.winId());

  ASSERT_TRUE(workspace.activate(firstID));
  EXPECT_TRUE(test::waitUntil([&] { return workspace.frontmostWindow() == firstID; }, 3000));
  ASSERT_TRUE(workspace.activate(secondID));
  EXPECT_TRUE(test::waitUntil([&] { return workspace.frontmostWindow() == secondID; }, 3000));
  EXPECT_FALSE(workspace.activate(0));
}

TEST_F(DesktopWorkspaceTest, OpenURLHandsTheAddressToTheDefaultBrowser) {
  QTemporaryDir folder;
  QString browser = folder.filePath("browser");
  QString opened = folder.filePath("opened");
  QFile script(browser);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n").toUtf8());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QByteArray saved = qgetenv("BROWSER");
  qputenv("BROWSER", browser.toUtf8());

  EXPECT_TRUE(workspace.openURL("http://127.0.0.1:3000/auth/bridge?p=mac"));
  EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(opened); }, 5000));
  QFile result(opened);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  EXPECT_EQ(result.readAll(), "http://127.0.0.1:3000/auth/bridge?p=mac");

  EXPECT_FALSE(workspace.openURL("not an address"));
  if (saved.isEmpty()) {
    qunsetenv("BROWSER");
  } else {
    qputenv("BROWSER", saved);
  }
}

}  // namespace
}  // namespace pv
