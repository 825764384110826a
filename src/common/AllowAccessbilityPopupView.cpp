/*
 * Lays the one button out centred in a grid. A click opens the keyboard-access explanation box
 * with this view as its parent.
 */
#include "common/AllowAccessbilityPopupView.h"

#include <QGridLayout>

#include "common/KeyboardAccessExplanation.h"

namespace pv {

AllowAccessbilityPopupView::AllowAccessbilityPopupView(QWidget* parent)
    : QWidget(parent), button(new QPushButton(QStringLiteral("Go to accessbility"), this)) {
  auto* layout = new QGridLayout(this);
  layout->addWidget(button, 0, 0, Qt::AlignCenter);
  connect(button, &QPushButton::clicked, this, [this] { openAccessibilitySettings(); });
}

void AllowAccessbilityPopupView::openAccessibilitySettings() {
  showKeyboardAccessExplanation(this);
}

}  // namespace pv
