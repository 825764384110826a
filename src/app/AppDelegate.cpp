#include "app/AppDelegate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "app/Bundle.h"
#include "app/TopNotchPopoverViewController.h"
#include "platform/Resources.h"
#include "platform/Services.h"

namespace pv {
namespace {

AppDelegate* gShared = nullptr;

// The glyph that stands out on the panel: the panel follows the theme.
QIcon statusItemIcon() {
  bool darkTheme = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
  auto path = resourcePath(darkTheme ? "icons/doc-text-light.svg" : "icons/doc-text-dark.svg");
  QIcon icon(QString::fromStdString(path.string()));
  // Without the SVG plug-in or the resources an icon of the style still
  // gives the user something to click.
  if (icon.availableSizes().isEmpty() && icon.pixmap(24, 24).isNull()) {
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  }
  return icon;
}

bool isCallbackURL(const QString& argument) {
  return argument.startsWith(QStringLiteral("macpravik:"), Qt::CaseInsensitive);
}

}  // namespace

AppDelegate::AppDelegate(KeyboardTapFactory makeTap, std::vector<std::string> arguments)
    : abbreviationWatcher(std::move(makeTap)), arguments_(std::move(arguments)) {
  gShared = this;
  moveToApplications = std::make_unique<MoveToApplications>(runningProgram(), arguments_);
}

AppDelegate::~AppDelegate() {
  if (gShared == this) gShared = nullptr;
}

AppDelegate* AppDelegate::shared() { return gShared; }

void AppDelegate::applicationDidFinishLaunching() {
  if (checkMoveToApplications()) return;
  configureCloudServices();
  setUpStatusItem();
  setUpPopover();
  installEventTap();
  decideLaunchPresentation(false);
  checkAccessibility();
  bindStreams();
  createHiddenEditor();
}

void AppDelegate::applicationWillTerminate() { removeEventTap(); }

void AppDelegate::openURLs(const std::vector<std::string>& urls) {
  for (const auto& url : urls) handleOpenURL(url);
}

void AppDelegate::togglePopover(QObject* sender) { togglePopoverShown(sender); }

void AppDelegate::windowDidBecomeKey() {
  postWindowLifeCycle(GlobalVariables::WindowLifeCycle::didBecomeKey);
}

void AppDelegate::windowDidResignKey() {
  postWindowLifeCycle(GlobalVariables::WindowLifeCycle::didResignKey);
}

void AppDelegate::handleLaterStart(const QStringList& arguments) {
  std::vector<std::string> urls;
  bool atLogin = false;
  // The first argument is the other process's path.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (isCallbackURL(arguments[i])) urls.push_back(arguments[i].toStdString());
    if (arguments[i] == QLatin1String(kLaunchedAtLoginArgument)) atLogin = true;
  }
  if (!urls.empty()) {
    openURLs(urls);
  } else if (!atLogin) {
    decideLaunchPresentation(true);
  }
}

bool AppDelegate::checkMoveToApplications() {
  return moveToApplications->checkMoveToApplications();
}

std::filesystem::path AppDelegate::applicationsDestination() {
  return moveToApplications->applicationsDestination();
}

void AppDelegate::setUpStatusItem() {
  statusItem = std::make_unique<QSystemTrayIcon>();
  statusItem->setIcon(statusItemIcon());
  statusItem->setToolTip(QStringLiteral("Pravik"));
  QObject::connect(statusItem.get(), &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) togglePopover(statusItem.get());
                   });
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    std::puts(
        "No system tray is available, so the Pravik icon is not shown; start pravik again "
        "to open its popover.");
    std::fflush(stdout);
  }
  statusItem->show();
}

void AppDelegate::setUpPopover() {
  popover = std::make_unique<Popover>();
  popover->setContentSize(QSize(kPopoverWidth, kPopoverHeight));
  popover->setBehavior(Popover::Behavior::transient);
  popover->setContentViewController(std::make_unique<TopNotchPopoverViewController>());
  if (!observingWindows_) {
    observingWindows_ = true;
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application) {
      QObject::connect(application, &QGuiApplication::focusWindowChanged, this,
                       [this](QWindow* window) { focusWindowChanged(window); });
    }
  }
}

void AppDelegate::focusWindowChanged(QWindow* window) {
  if (focusWindow_ == window) return;
  if (focusWindow_) windowDidResignKey();
  focusWindow_ = window;
  if (window) windowDidBecomeKey();
}

QRect AppDelegate::statusItemAnchor() const {
  if (!statusItem || !QSystemTrayIcon::isSystemTrayAvailable()) return {};
  return statusItem->geometry();
}

void AppDelegate::togglePopoverShown(QObject*) {
  if (!statusItem || !popover) return;
  if (popover->isShown()) {
    popover->performClose();
    return;
  }
  // The press on the icon that closed a transient popover arrives here too.
  if (popover->closedMomentsAgo()) return;
  popover->showRelativeTo(statusItemAnchor());
}

void AppDelegate::installEventTap() { abbreviationWatcher.installEventTap(); }

void AppDelegate::removeEventTap() { abbreviationWatcher.removeEventTap(); }

void AppDelegate::decideLaunchPresentation(bool force) {
  bool atLogin =
      std::find(arguments_.begin(), arguments_.end(), kLaunchedAtLoginArgument) != arguments_.end();
  if (atLogin && !force) return;
  // Activation is the popover's own: it takes the focus when it opens.
  if (!statusItem) return;
  QPointer<AppDelegate> weak(this);
  if (MainQueue* queue = services::mainQueue()) {
    queue->postAfter(kShowPopoverDelay, [weak] {
      if (weak) weak->showPopoverAfterLaunch();
    });
  }
}

void AppDelegate::showPopoverAfterLaunch() {
  if (!popover) return;
  popover->hide();
  popover->setContentViewController(std::make_unique<TopNotchPopoverViewController>());
  TopNotchPopoverViewController* controller = popover->contentViewController();
  popover->setContentSize(controller ? controller->view()->sizeHint()
                                     : QSize(kPopoverWidth, kPopoverHeight));
  popover->setBehavior(Popover::Behavior::semitransient);
  popover->showRelativeTo(statusItemAnchor());
}

void AppDelegate::postWindowLifeCycle(GlobalVariables::WindowLifeCycle value) {
  GlobalVariables::windowLifeCycle().publish(value);
}

void checkAccessibility() {
  Accessibility* accessibility = services::accessibility();
  if (accessibility && accessibility->isProcessTrusted()) return;
  std::puts(
      "⚠️ Accessibility permission not granted. Key simulation may not work until you enable "
      "it "
      "in System Settings → Privacy & Security → Accessibility.");
  std::fflush(stdout);
}

}  // namespace pv
