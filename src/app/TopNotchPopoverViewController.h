#pragma once

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "model/text/Observable.h"
#include "platform/Workspace.h"

class QMenu;
class QPushButton;

namespace pv {

// Whether the tray icon is taken away (the icon switch); false at start.
extern bool menubarIconHidden;

// The popover's content: title and version, the settings menu, the rows of
// the sign-in and keyboard-access state, and the "Start at login" switch.
// Its view is built on first use and kept; its subscriptions end with it.
class TopNotchPopoverViewController : public QObject {
 public:
  TopNotchPopoverViewController();
  ~TopNotchPopoverViewController() override;

  // The root view, built (loadView, viewDidLoad) on the first call.
  QWidget* view();
  bool isViewLoaded() const { return view_ != nullptr; }
  // Before each showing: reads the login-item state and rebuilds the rows.
  void viewWillAppear();

  // The rows area.
  QPointer<QWidget> contentStack;
  // No flow sets it.
  std::optional<WindowHandle> previousWindow;
  std::string helperBundleID = "com.ovrin.Pravik.LoginItem";
  QPointer<QCheckBox> startAtLoginCheck;
  // No flow sets it.
  QPointer<QLabel> noteCountLabel;
  QPointer<QLabel> noteValueLabel;
  QPointer<QLabel> shortcutValueLabel;
  DisposeBag bag;

  // Actions.
  void openAccessbility();
  void handleLogin();
  void goToWorkspace();
  void handleLogOut();
  void showSettingsMenu(QWidget* sender);
  void quitApp();
  void toggleStartAtLogin();
  void toggleMenubarIcon();
  void openHelp();

  void rebuildContent();
  void refreshCounts();
  // The subscriber of the data-changed signal: the counts at once, or at
  // most once per interval while changes keep coming.
  void countsMayHaveChanged();
  static constexpr double kCountsRefreshInterval = 0.25;
  QWidget* makeActionRow(const QString& title, const QString& buttonTitle,
                         void (TopNotchPopoverViewController::*action)(),
                         std::optional<QColor> tint);
  QWidget* makeInfoRow(const QString& title, const QString& value);

  // The settings menu while it is up.
  QPointer<QMenu> settingsMenu;
  // Called after the rows were rebuilt; the popover takes their height.
  std::function<void()> contentDidChange;

  static constexpr int kMaximumWidth = 380;
  static QColor systemBlue() { return QColor(0, 122, 255); }

 private:
  void loadView();
  void viewDidLoad();
  void makeValueLabels();

  QPointer<QWidget> view_;
  double lastCountsRefresh_ = 0;
  bool countsRefreshDue_ = false;
};

}  // namespace pv
