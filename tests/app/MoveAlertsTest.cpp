/*
 * Checks the wording and the buttons of the move offer and the move-failure alert, then that
 * askMoveToApplications returns the answer given by the button pressed. The alerts run modally, so
 * each answer is queued on a zero-delay timer, which fires inside the alert's own event loop and
 * presses a button found by its text.
 */
#include "app/MoveAlerts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "app/WidgetApplication.h"

namespace pv {
namespace {

// The texts come in the alert's button order, which the comparisons below depend on.
QStringList buttonTexts(QMessageBox& alert) {
  QStringList texts;
  for (QAbstractButton* button : alert.buttons()) texts << button->text();
  return texts;
}

TEST(MoveAlerts, TheOfferAndTheFailureSayWhatTheUserReads) {
  // A widget application must exist before any alert is made.
  test::ensureWidgetApplication();
  auto offer = makeMoveOfferAlert();
  EXPECT_EQ(offer->text(), "Move to Applications?");
  EXPECT_EQ(offer->informativeText(),
            "To work reliably and keep permissions, Pravik should be in the Applications "
            "folder.\nWe can move it there for you and relaunch.");
  EXPECT_EQ(buttonTexts(*offer), (QStringList{"Move to Applications", "Not Now"}));
  // Enter moves, and Escape declines.
  EXPECT_EQ(offer->defaultButton()->text(), "Move to Applications");
  EXPECT_EQ(offer->escapeButton()->text(), "Not Now");

  // The reason is appended after a fixed lead-in.
  auto failure = makeMoveFailedAlert("/home/ana/Applications is not a folder.");
  EXPECT_EQ(failure->text(), "Move Failed");
  EXPECT_EQ(failure->informativeText(),
            QString::fromUtf8(
                "Couldn\xE2\x80\x99t move Pravik to Applications: /home/ana/Applications is not a "
                "folder."));
  EXPECT_EQ(buttonTexts(*failure), QStringList{"OK"});
}

// Presses the button of the modal alert once it is up.
void pressWhenShown(const QString& text) {
  // Queued before the call, the timer fires once the modal loop has started, when the alert is the
  // active modal widget.
  QTimer::singleShot(0, [text] {
    auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(alert, nullptr);
    for (QAbstractButton* button : alert->buttons()) {
      if (button->text() == text) return button->click();
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    // Rejecting closes the alert, so a missing button fails the test instead of hanging it.
    alert->reject();
  });
}

TEST(MoveAlerts, TheAnswerIsTheButtonPressed) {
  test::ensureWidgetApplication();
  pressWhenShown("Move to Applications");
  EXPECT_TRUE(askMoveToApplications());
  pressWhenShown("Not Now");
  EXPECT_FALSE(askMoveToApplications());
  // Escape, as closing the alert any other way, declines.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(askMoveToApplications());
  pressWhenShown("OK");
  // The failure alert is modal too, so its OK is queued first, or the call would never return.
  showMoveFailedAlert("reason");
}

}  // namespace
}  // namespace pv
