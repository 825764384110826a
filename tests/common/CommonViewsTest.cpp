/*
 * Tests two common pieces without a display. The accessibility popup's button must show a message
 * box whose detail text comes from the installed accessibility check, or a fixed sentence when
 * none is installed. A notification token, with or without a callback, must print nothing when
 * destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include "common/AllowAccessbilityPopupView.h"
#include "common/DistributedNotificationCenter.h"
#include "platform/Services.h"
#include "platform/memory/MemoryAccessibility.h"

namespace pv {
namespace {

QApplication& widgetApplication() {
  static int argc = 1;
  static char name[] = "pravik-common-tests";
  static char* argv[] = {name, nullptr};
  // Set on every call, but it only matters before the one-time construction on the next line.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

QMessageBox* visibleMessageBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Returns the first visible message box among the top-level widgets, or null when the press
    // showed none.
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  }
  return nullptr;
}

TEST(AllowAccessbilityPopupViewTest, ThePressExplainsWhatStandsInTheWay) {
  widgetApplication();
  MemoryAccessibility accessibility;
  accessibility.trusted = false;
  accessibility.reason = "The X server does not offer RECORD and XTEST.";
  services::setAccessibility(&accessibility);

  AllowAccessbilityPopupView view;
  EXPECT_EQ(view.button->text(), "Go to accessbility");
  view.button->click();
  QMessageBox* box = visibleMessageBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->informativeText(), "The X server does not offer RECORD and XTEST.");
  // Closing it keeps the next lookup from finding this box again.
  box->close();

  // Without any check installed the session counts as offering nothing.
  services::setAccessibility(nullptr);
  view.button->click();
  box = visibleMessageBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->informativeText(), "This session offers no way to watch the keyboard.");
  box->close();
}

TEST(DistributedNotificationCenterTokenTest, DestructionPrintsNothing) {
  testing::internal::CaptureStdout();
  {
    DistributedNotificationCenter::Token empty;
    int calls = 0;
    DistributedNotificationCenter::Token withCallback(
        [&](DistributedNotificationCenter::Token&, const DistributedNotificationCenter::UserInfo*) {
          ++calls;
        });
    // Building the token must not call the callback; only its destruction is checked for output.
    EXPECT_TRUE(withCallback.callback);
    EXPECT_EQ(calls, 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace pv
