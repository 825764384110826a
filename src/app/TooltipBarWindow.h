#pragma once

#include <QWidget>

namespace pv {

// A window that may take the keyboard focus. Nothing creates one.
class TooltipBarWindow : public QWidget {
 public:
  TooltipBarWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}
  bool canBecomeKeyWindow() const { return true; }
};

}  // namespace pv
