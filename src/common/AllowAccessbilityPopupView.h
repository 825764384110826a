#pragma once

#include <QPushButton>
#include <QWidget>

#include "model/text/Observable.h"

namespace pv {

// A view that offers the user the way to keyboard access: its button
// explains what stands in the way in this session.
class AllowAccessbilityPopupView : public QWidget {
 public:
  explicit AllowAccessbilityPopupView(QWidget* parent = nullptr);

  QPushButton* button;
  DisposeBag bag;

 private:
  void openAccessibilitySettings();
};

}  // namespace pv
