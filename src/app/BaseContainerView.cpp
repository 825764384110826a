#include "app/BaseContainerView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace pv {

BaseContainerView::BaseContainerView(QWidget* content, int top, int left, int bottom, int right) {
  // The box is dark whatever the theme, so its content is drawn light.
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, QColor(245, 245, 247));
  palette.setColor(QPalette::Text, QColor(245, 245, 247));
  palette.setColor(QPalette::ButtonText, QColor(245, 245, 247));
  setPalette(palette);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(left, top, right, bottom);
  layout->addWidget(content);
  // Trailing edge at most the inset: the content keeps its own width.
  layout->addStretch(1);
}

void BaseContainerView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(path, QColor(kGreyComponent, kGreyComponent, kGreyComponent));
}

}  // namespace pv
