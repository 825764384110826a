/*
 * Builds and runs the two modal message boxes of the move to Applications. The answer to the offer
 * is read from the role of the button that was clicked.
 */
#include "app/MoveAlerts.h"

#include <QPushButton>

namespace pv {

std::unique_ptr<QMessageBox> makeMoveOfferAlert() {
  auto alert = std::make_unique<QMessageBox>();
  // The message is the title too: the window list shows what is asked.
  alert->setWindowTitle(QStringLiteral("Move to Applications?"));
  alert->setText(QStringLiteral("Move to Applications?"));
  alert->setInformativeText(
      QStringLiteral("To work reliably and keep permissions, Pravik should be in the Applications "
                     "folder.\nWe can move it there for you and relaunch."));
  QPushButton* move =
      alert->addButton(QStringLiteral("Move to Applications"), QMessageBox::AcceptRole);
  QPushButton* notNow = alert->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
  alert->setDefaultButton(move);
  alert->setEscapeButton(notNow);
  return alert;
}

std::unique_ptr<QMessageBox> makeMoveFailedAlert(const std::string& reason) {
  auto alert = std::make_unique<QMessageBox>();
  alert->setWindowTitle(QStringLiteral("Move Failed"));
  alert->setText(QStringLiteral("Move Failed"));
  alert->setInformativeText(QStringLiteral("Couldn\u2019t move Pravik to Applications: ") +
                            QString::fromStdString(reason));
  // OK is the only button and also the default.
  alert->setDefaultButton(alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
  return alert;
}

bool askMoveToApplications() {
  auto alert = makeMoveOfferAlert();
  alert->exec();
  QAbstractButton* clicked = alert->clickedButton();
  // Only the AcceptRole button counts; closing the box in any other way leaves no clicked button
  // or the escape button, and reads as a refusal.
  return clicked && alert->buttonRole(clicked) == QMessageBox::AcceptRole;
}

// The box is destroyed when exec returns, at the end of this statement.
void showMoveFailedAlert(const std::string& reason) { makeMoveFailedAlert(reason)->exec(); }

}  // namespace pv
