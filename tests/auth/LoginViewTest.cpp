/*
 * Checks that each press of the login view's button opens the development bridge URL in the
 * workspace and starts a pending sign-in. This holds even after an earlier sign-in has lapsed on
 * the manual clock. The test also checks that the button sits centred in the view.
 */
#include "auth/LoginView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "auth/PendingSignIn.h"
#include "platform/Services.h"
#include "platform/memory/ManualClock.h"
#include "platform/memory/MemoryWorkspace.h"

namespace pv::test {
namespace {

// Widgets without a display: the view is only built and clicked.
QApplication& widgetApplication() {
  // argc and argv are static because QApplication keeps references to them for its whole life.
  static int argc = 1;
  static char name[] = "pravik-auth-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // The platform must be set before the QApplication is built; the lambda runs only on the first
    // call.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

TEST(LoginViewTest, EachPressOpensTheDevelopmentBridgeAndStartsASignIn) {
  widgetApplication();
  ManualClock clock;
  services::setClock(&clock);
  PendingSignIn::shared().end();
  MemoryWorkspace workspace;
  LoginView view(workspace);
  view.resize(300, 200);
  view.show();
  ASSERT_EQ(view.button()->text(), "Login");
  EXPECT_EQ(view.button()->parent(), &view);

  QTest::mouseClick(view.button(), Qt::LeftButton);
  std::string bridge = std::string(PV_DEVELOPMENT_WEB_BASE) + "/auth/bridge?p=mac";
  EXPECT_EQ(workspace.openedURLs, std::vector<std::string>{bridge});
  EXPECT_TRUE(PendingSignIn::shared().isPending());

  // Twenty minutes is past the fifteen-minute window, so the sign-in lapses on its own.
  clock.advance(20 * 60);
  EXPECT_FALSE(PendingSignIn::shared().isPending());
  QTest::mouseClick(view.button(), Qt::LeftButton);
  EXPECT_EQ(workspace.openedURLs, (std::vector<std::string>{bridge, bridge}));
  EXPECT_TRUE(PendingSignIn::shared().isPending());

  // Centred in the view.
  QPoint centre = view.button()->geometry().center();
  EXPECT_NEAR(centre.x(), view.width() / 2, 1);
  EXPECT_NEAR(centre.y(), view.height() / 2, 1);
  // Cleared so that nothing later uses this stack-local clock after it is destroyed.
  services::setClock(nullptr);
}

}  // namespace
}  // namespace pv::test
