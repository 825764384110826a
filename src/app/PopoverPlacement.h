#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace pv {

// Gap between the anchor and the popover's edge.
constexpr int kPopoverAnchorGap = 4;

// The popover's frame: centred under the anchor (or above it when the
// anchor sits low on the screen, as a bottom panel does), kept inside the
// screen's available area.
QRect popoverFrame(const QRect& anchor, const QSize& size, const QRect& screen);

// The anchor when the tray tells nothing of its icon: the pointer.
QRect pointerAnchor(const QPoint& pointer);

}  // namespace pv
