/*
 * Builds the keyboard-access message from the installed Accessibility service and shows it in an
 * information box. When no service is installed, or the service gives no reason, a fixed sentence
 * is used.
 */
#include "common/KeyboardAccessExplanation.h"

#include <QMessageBox>

#include "platform/Services.h"

namespace pv {

QString keyboardAccessExplanation() {
  Accessibility* accessibility = services::accessibility();
  if (accessibility && accessibility->isProcessTrusted()) {
    return QStringLiteral("Pravik can watch the keyboard in this session.");
  }
  // The reason is asked for only when the process is not trusted; an absent service gives an empty
  // reason here.
  std::string reason = accessibility ? accessibility->untrustedReason() : std::string();
  if (reason.empty()) reason = "This session offers no way to watch the keyboard.";
  return QString::fromStdString(reason);
}

QWidget* showKeyboardAccessExplanation(QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Keyboard access"),
                              QStringLiteral("Pravik cannot watch the keyboard here"),
                              QMessageBox::Ok, parent);
  // The text is read each time a box is shown, so it follows the service's current state.
  box->setInformativeText(keyboardAccessExplanation());
  // The box deletes itself on close, so the returned pointer must not be used after the user
  // closes it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(QStringLiteral("keyboardAccessExplanation"));
  box->show();
  return box;
}

}  // namespace pv
