#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>

#include "app/TopNotchPopoverViewController.h"

namespace pv {

// The tray icon's popover: a frameless window under the icon that hosts one
// content view controller. Transient, it closes on a click outside it;
// semitransient, it stays until it is toggled. Escape closes either.
class Popover : public QWidget {
 public:
  enum class Behavior { applicationDefined = 0, transient = 1, semitransient = 2 };

  Popover();
  ~Popover() override;

  void setContentViewController(std::unique_ptr<TopNotchPopoverViewController> controller);
  TopNotchPopoverViewController* contentViewController() const { return controller_.get(); }

  // Its width is the popover's; the height is always that of what the
  // content shows.
  QSize contentSize() const { return contentSize_; }
  void setContentSize(QSize size) { contentSize_ = size; }
  Behavior behavior() const { return behavior_; }
  void setBehavior(Behavior behavior);

  bool isShown() const { return isVisible(); }
  // Opens under the anchor (global coordinates); an empty anchor means the
  // pointer. The window becomes the active one.
  void showRelativeTo(const QRect& anchor);
  void performClose();

  // Whether it closed just now: the click on the tray icon that closed a
  // transient popover must not open it again.
  bool closedMomentsAgo() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void applyWindowFlags();
  // The height of what the content shows now; the content size's without one.
  int fittingHeight();
  // While shown, takes that height, in its place under the anchor.
  void fitContentHeight();

  std::unique_ptr<TopNotchPopoverViewController> controller_;
  QSize contentSize_{500, 420};
  QRect anchor_;
  QRect screenArea_;
  Behavior behavior_ = Behavior::transient;
  QElapsedTimer sinceClose_;
};

}  // namespace pv
