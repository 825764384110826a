#pragma once

#include <QWidget>

namespace pv {

// A grey box with rounded corners around one content view, at the given
// insets. Made only around a content view.
class BaseContainerView : public QWidget {
 public:
  BaseContainerView(QWidget* content, int top, int left, int bottom, int right);

  static constexpr int kCornerRadius = 10;
  // Each of red, green and blue.
  static constexpr int kGreyComponent = 47;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace pv
