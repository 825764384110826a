#include "app/Popover.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "app/PopoverPlacement.h"

namespace pv {
namespace {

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
  bool wasVisible = isVisible();
  Qt::WindowFlags flags = Qt::FramelessWindowHint;
  // A popup grabs the pointer, so a click anywhere else closes it.
  flags |= behavior_ == Behavior::semitransient ? (Qt::Tool | Qt::WindowStaysOnTopHint) : Qt::Popup;
  setWindowFlags(flags);
  if (wasVisible) show();
}

void Popover::setBehavior(Behavior behavior) {
  if (behavior == behavior_) return;
  behavior_ = behavior;
  applyWindowFlags();
}

void Popover::setContentViewController(std::unique_ptr<TopNotchPopoverViewController> controller) {
  controller_ = std::move(controller);
  if (controller_) layout()->addWidget(controller_->view());
}

void Popover::showRelativeTo(const QRect& anchor) {
  QRect place = anchor.isValid() && !anchor.isEmpty() ? anchor : pointerAnchor(QCursor::pos());
  QScreen* screen = QGuiApplication::screenAt(place.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (controller_) controller_->viewWillAppear();
  resize(contentSize_);
  QRect frame =
      popoverFrame(place, contentSize_,
                   screen ? screen->availableGeometry() : QRect(QPoint(0, 0), contentSize_));
  setGeometry(frame);
  show();
  raise();
  activateWindow();
}

void Popover::performClose() { hide(); }

bool Popover::closedMomentsAgo() const {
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
