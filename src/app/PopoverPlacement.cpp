#include "app/PopoverPlacement.h"

#include <algorithm>

namespace pv {

QRect popoverFrame(const QRect& anchor, const QSize& size, const QRect& screen) {
  int x = anchor.center().x() - size.width() / 2;
  int y = anchor.bottom() + 1 + kPopoverAnchorGap;
  bool roomBelow = y + size.height() <= screen.bottom() + 1;
  bool roomAbove = anchor.top() - kPopoverAnchorGap - size.height() >= screen.top();
  if (!roomBelow && roomAbove) y = anchor.top() - kPopoverAnchorGap - size.height();
  // std::clamp needs lo <= hi: a popover wider than the screen starts at its edge.
  x = std::max(screen.left(), std::min(x, screen.right() + 1 - size.width()));
  y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - size.height()));
  return QRect(QPoint(x, y), size);
}

QRect pointerAnchor(const QPoint& pointer) { return QRect(pointer, QSize(1, 1)); }

}  // namespace pv
