/*
 * Hosts one content view controller's view in a frameless window that popoverFrame places under an
 * anchor rectangle and that is sized to the content's height. showRelativeTo records the anchor
 * and the screen's available area. The controller's contentDidChange callback later calls
 * fitContentHeight, which places the window again from that stored anchor and area. Each hide
 * starts a timer that closedMomentsAgo reads.
 */
#include "app/Popover.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "app/PopoverPlacement.h"

namespace pv {
namespace {

// For 300 ms after a hide, closedMomentsAgo answers true, so a tray click arriving in that window
// is taken as the one that closed the popover.
constexpr qint64 kCloseClickMilliseconds = 300;

}  // namespace

Popover::Popover() {
  setWindowTitle(QStringLiteral("Pravik"));
  setObjectName(QStringLiteral("popover"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  applyWindowFlags();
}

Popover::~Popover() {
  // The controller's view is a child here; the controller deletes it first.
  controller_.reset();
}

void Popover::applyWindowFlags() {
  // setWindowFlags hides a shown widget, so visibility is noted first and the window is shown
  // again afterwards.
  bool wasVisible = isVisible();
  Qt::WindowFlags flags = Qt::FramelessWindowHint;
  // A popup grabs the pointer, so a click anywhere else closes it.
  flags |= behavior_ == Behavior::semitransient ? (Qt::Tool | Qt::WindowStaysOnTopHint) : Qt::Popup;
  setWindowFlags(flags);
  if (wasVisible) show();
}

void Popover::setBehavior(Behavior behavior) {
  // An unchanged behaviour returns early, because resetting the flags would hide and reshow the
  // window for nothing.
  if (behavior == behavior_) return;
  behavior_ = behavior;
  applyWindowFlags();
}

void Popover::setContentViewController(std::unique_ptr<TopNotchPopoverViewController> controller) {
  controller_ = std::move(controller);
  // A null controller leaves the popover empty; the move assignment has already destroyed any
  // earlier controller.
  if (!controller_) return;
  layout()->addWidget(controller_->view());
  controller_->contentDidChange = [this] { fitContentHeight(); };
}

void Popover::showRelativeTo(const QRect& anchor) {
  // An invalid or empty anchor, as from a tray that reports no icon geometry, falls back to a 1x1
  // rectangle at the pointer.
  QRect place = anchor.isValid() && !anchor.isEmpty() ? anchor : pointerAnchor(QCursor::pos());
  QScreen* screen = QGuiApplication::screenAt(place.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  anchor_ = place;
  // Without any screen, the area is a box of the content size at the origin, and popoverFrame
  // clamps the frame into it.
  screenArea_ = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), contentSize_);
  // viewWillAppear rebuilds the rows before the height is measured, so fittingHeight sees the new
  // content.
  if (controller_) controller_->viewWillAppear();
  QSize size(contentSize_.width(), fittingHeight());
  resize(size);
  setGeometry(popoverFrame(place, size, screenArea_));
  show();
  raise();
  activateWindow();
}

int Popover::fittingHeight() {
  if (!controller_) return contentSize_.height();
  // The window's minimum follows its layout only once that is redone.
  layout()->activate();
  int fitting = controller_->view()->sizeHint().height();
  // A zero or negative size hint falls back to the configured content height.
  return fitting > 0 ? fitting : contentSize_.height();
}

void Popover::fitContentHeight() {
  if (!isVisible()) return;
  int fitting = fittingHeight();
  // An unchanged height skips setGeometry; the shown width is kept either way.
  if (fitting == height()) return;
  setGeometry(popoverFrame(anchor_, QSize(width(), fitting), screenArea_));
}

void Popover::performClose() { hide(); }

bool Popover::closedMomentsAgo() const {
  // The timer is invalid until the first hide, so a popover that was never shown reports false.
  return sinceClose_.isValid() && sinceClose_.elapsed() < kCloseClickMilliseconds;
}

void Popover::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    performClose();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
  sinceClose_.start();
  QWidget::hideEvent(event);
}

}  // namespace pv
