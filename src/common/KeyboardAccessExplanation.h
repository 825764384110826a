#pragma once

#include <QString>

class QWidget;

namespace pv {

// There is no settings pane that grants keyboard access on Linux: what stands
// in the way is the session itself. Shows a message box (not modal, deleted
// on close) that says why the keyboard cannot be watched here, and returns it.
QWidget* showKeyboardAccessExplanation(QWidget* parent);

// The message's text: the installed Accessibility check's reason.
QString keyboardAccessExplanation();

}  // namespace pv
