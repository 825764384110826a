/*
 * Builds and refreshes the popover's content: a header with title, version and a settings menu, a
 * middle stack of rows chosen by sign-in and accessibility state, and a start-at-login checkbox.
 * view() builds the widgets lazily through loadView, then viewDidLoad subscribes to data,
 * accessibility and sign-in changes. viewWillAppear syncs the checkbox and rebuilds the rows.
 * rebuildContent empties and refills contentStack, then calls contentDidChange so the host can
 * resize. The note and shortcut count labels survive rebuilds and are refreshed at most once per
 * kCountsRefreshInterval.
 */
#include "app/TopNotchPopoverViewController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "app/AppDelegate.h"
#include "app/BaseContainerView.h"
#include "auth/PendingSignIn.h"
#include "common/KeyboardAccessExplanation.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/signin/AuthManager.h"
#include "model/state/GlobalVariables.h"
#include "network/BuildSettings.h"
#include "platform/Services.h"

namespace pv {

// Set when toggleMenubarIcon drops the status item, and cleared when it finds one present or sets
// one up again.
bool menubarIconHidden = false;

namespace {

QFont systemFont(int size, QFont::Weight weight = QFont::Normal) {
  // Starts from the application font so the family follows the desktop; the size is set in pixels,
  // not points.
  QFont font = QApplication::font();
  font.setPixelSize(size);
  font.setWeight(weight);
  return font;
}

QColor secondaryLabelColor(const QWidget* widget) {
  QColor color = widget->palette().color(QPalette::WindowText);
  // The text colour at 55% opacity, so black text becomes black with alpha 0.55 and the colour
  // follows light and dark palettes.
  color.setAlphaF(0.55);
  return color;
}

QLabel* makeLabel(const QString& text, const QFont& font) {
  auto* label = new QLabel(text);
  label->setFont(font);
  return label;
}

QLabel* makeSecondaryLabel(const QString& text, int size) {
  QLabel* label = makeLabel(text, systemFont(size));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, secondaryLabelColor(label));
  label->setPalette(palette);
  return label;
}

// A horizontal row: title, a spacer, then the trailing widget.
QWidget* makeRow(QWidget* leading, QWidget* trailing) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(leading, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  layout->addWidget(trailing, 0, Qt::AlignVCenter);
  return row;
}

// The root: the window colour on rounded corners.
class RootView : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the rounded area is filled; the corners outside the 12-pixel radius are left unpainted.
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, palette().color(QPalette::Window));
  }
};

bool openInBrowser(const std::string& url) {
  SystemWorkspace* workspace = services::workspace();
  // Returns false when no workspace service is registered.
  if (!workspace) return false;
  return workspace->openURL(url);
}

}  // namespace

// contentStack and its layout exist from construction, so rebuildContent works even before
// loadView places it in the root.
TopNotchPopoverViewController::TopNotchPopoverViewController() : contentStack(new QWidget) {
  auto* layout = new QVBoxLayout(contentStack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TopNotchPopoverViewController::~TopNotchPopoverViewController() {
  // The subscriptions go first, so that no callback reaches a half-destroyed object.
  bag.clear();
  delete settingsMenu;
  // contentStack and the value labels are deleted directly only while they have no parent; once
  // parented, they are deleted along with view_ or with their row.
  if (contentStack && !contentStack->parent()) delete contentStack;
  delete view_;
  for (QLabel* label : {noteValueLabel.data(), shortcutValueLabel.data()}) {
    if (label && !label->parent()) delete label;
  }
}

QWidget* TopNotchPopoverViewController::view() {
  // Built on the first request: loadView, then viewDidLoad, so the subscriptions are made only
  // once the widgets exist.
  if (!view_) {
    loadView();
    viewDidLoad();
  }
  return view_;
}

void TopNotchPopoverViewController::loadView() {
  auto* root = new RootView;
  root->setMaximumWidth(kMaximumWidth);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  QLabel* title = makeLabel(QStringLiteral("Pravik"), systemFont(22, QFont::Bold));
  title->setObjectName(QStringLiteral("titleLabel"));
  QString version = QCoreApplication::applicationVersion();
  QLabel* versionLabel = makeSecondaryLabel(
      QStringLiteral("v") + (version.isEmpty() ? QStringLiteral("1.0.0") : version), 13);
  versionLabel->setObjectName(QStringLiteral("versionLabel"));
  auto* gear = new QToolButton;
  gear->setObjectName(QStringLiteral("settingsButton"));
  gear->setAutoRaise(true);
  gear->setText(QString::fromUtf8("\u2699"));
  gear->setFont(systemFont(18));
  gear->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QPalette gearPalette = gear->palette();
  gearPalette.setColor(QPalette::ButtonText, secondaryLabelColor(gear));
  gear->setPalette(gearPalette);
  // gear is captured so that the menu opens under the button that was clicked.
  connect(gear, &QToolButton::clicked, this, [this, gear] { showSettingsMenu(gear); });
  header->addWidget(title, 0, Qt::AlignVCenter);
  header->addWidget(versionLabel, 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addWidget(gear, 0, Qt::AlignVCenter);

  auto* check = new QCheckBox(QStringLiteral("Start at login"));
  startAtLoginCheck = check;
  connect(check, &QCheckBox::clicked, this, [this] { toggleStartAtLogin(); });
  auto* checkStack = new QWidget;
  auto* checkLayout = new QVBoxLayout(checkStack);
  checkLayout->setContentsMargins(0, 0, 0, 0);
  checkLayout->setSpacing(8);
  checkLayout->setAlignment(Qt::AlignLeft);
  checkLayout->addWidget(check);
  auto* box = new BaseContainerView(checkStack, 12, 12, 12, 12);

  auto* stack = new QVBoxLayout(root);
  stack->setContentsMargins(18, 18, 18, 18);
  stack->setSpacing(20);
  stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stack->addLayout(header);
  // From here on the root owns contentStack as its parent.
  stack->addWidget(contentStack);
  stack->addWidget(box);
  view_ = root;
}

void TopNotchPopoverViewController::viewDidLoad() {
  // The subscriptions may fire after this controller is deleted; the QPointer check makes them do
  // nothing then.
  QPointer<TopNotchPopoverViewController> weak(this);
  // Data changes only refresh the counts, with throttling. Accessibility and sign-in changes
  // rebuild every row, because they decide which rows appear.
  bag.add(dataDidChange().subscribe([weak] {
    if (weak) weak->countsMayHaveChanged();
  }));
  bag.add(GlobalVariables::accessibilityTrusted().subscribeChanges([weak](const bool&) {
    if (weak) weak->rebuildContent();
  }));
  bag.add(GlobalVariables::isLoggedIn().subscribeChanges([weak](const bool&) {
    if (weak) weak->rebuildContent();
  }));
}

void TopNotchPopoverViewController::viewWillAppear() {
  // Makes sure the view and its checkbox exist before they are used.
  view();
  if (startAtLoginCheck) {
    LoginItems* items = services::loginItems();
    // Checked only when the login-items service exists and reports helperBundleID as enabled.
    startAtLoginCheck->setChecked(items && items->isEnabled(helperBundleID));
  }
  rebuildContent();
}

void TopNotchPopoverViewController::makeValueLabels() {
  // Created once and kept, so rebuilds reuse the same label objects.
  if (!noteValueLabel) noteValueLabel = makeSecondaryLabel(QStringLiteral("0"), 13);
  if (!shortcutValueLabel) shortcutValueLabel = makeSecondaryLabel(QStringLiteral("0"), 13);
}

void TopNotchPopoverViewController::rebuildContent() {
  QLayout* layout = contentStack->layout();
  // Repeated takeAt(0) empties the layout, deleting each row widget and its layout item.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* row = item->widget()) {
      // The kept value labels outlive their rows.
      for (QLabel* label : {noteValueLabel.data(), shortcutValueLabel.data()}) {
        // A label is detached only when its direct parent is the row about to be deleted; makeRow
        // places the labels directly in their rows.
        if (label && label->parentWidget() && label->parentWidget() == row) {
          label->setParent(nullptr);
        }
      }
      delete row;
    }
    delete item;
  }

  // Sign-in is judged by a stored user ID; the isLoggedIn subscription just triggers the rebuild.
  std::optional<std::string> userID = AuthManager::shared().value(AuthManager::kUID);
  Accessibility* accessibility = services::accessibility();
  bool trusted = accessibility && accessibility->isProcessTrusted();
  auto append = [layout](QWidget* row) { layout->addWidget(row); };

  if (userID && trusted) {
    // A missing email shows as an empty value.
    std::string email = AuthManager::shared().value(AuthManager::kEmail).value_or("");
    append(makeInfoRow(QStringLiteral("Email"), QString::fromStdString(email)));
    makeValueLabels();
    append(makeRow(makeLabel(QStringLiteral("Note Count"), systemFont(14)), noteValueLabel));
    append(
        makeRow(makeLabel(QStringLiteral("Shortcut Count"), systemFont(14)), shortcutValueLabel));
    // A rebuild counts at once, outside the throttle, and resets lastCountsRefresh_.
    refreshCounts();
    append(makeActionRow(QStringLiteral("Workspace"), QStringLiteral("Edit"),
                         &TopNotchPopoverViewController::goToWorkspace, std::nullopt));
    append(makeActionRow(QStringLiteral("Account"), QStringLiteral("Logout"),
                         &TopNotchPopoverViewController::handleLogOut, std::nullopt));
  } else if (userID) {
    append(makeActionRow(QStringLiteral("Accessibility Permission"), QStringLiteral("Allow"),
                         &TopNotchPopoverViewController::openAccessbility, systemBlue()));
  } else {
    append(makeActionRow(QStringLiteral("You're not logged in"), QStringLiteral("Login"),
                         &TopNotchPopoverViewController::handleLogin, std::nullopt));
  }
  // Laid out now, so that the view's size hint already tells the new rows.
  layout->activate();
  // Lets the hosting Popover refit its height to the new rows.
  if (contentDidChange) contentDidChange();
}

void TopNotchPopoverViewController::countsMayHaveChanged() {
  MainQueue* queue = services::mainQueue();
  double now = services::clock().now();
  // Refreshes at once when there is no main queue or the interval has passed. Example: with the
  // last refresh at t=10 and an interval I, a change at t=10.4 is posted to run I−0.4 later.
  if (!queue || now - lastCountsRefresh_ >= kCountsRefreshInterval) {
    refreshCounts();
    return;
  }
  // A burst of changes (a signal per note) refreshes once more at the end of
  // the interval, not once per note: each refresh counts the whole store.
  if (countsRefreshDue_) return;
  // Marks a pending post, so later changes in the same interval add none; the posted call clears
  // the mark before refreshing.
  countsRefreshDue_ = true;
  QPointer<TopNotchPopoverViewController> weak(this);
  queue->postAfter(kCountsRefreshInterval - (now - lastCountsRefresh_), [weak] {
    if (!weak) return;
    weak->countsRefreshDue_ = false;
    weak->refreshCounts();
  });
}

void TopNotchPopoverViewController::refreshCounts() {
  // The stamp is taken before counting, so the throttle measures from the start of this refresh.
  lastCountsRefresh_ = services::clock().now();
  int64_t notes = 0;
  int64_t shortcuts = 0;
  // Without a user ID, both counts show 0.
  if (std::optional<std::string> userID = AuthManager::shared().value(AuthManager::kUID)) {
    notes = NoteV3::noteCountOfUser(*userID);
    shortcuts = AbbrV3::shortcutCountOfUser(*userID);
  }
  // Makes sure the labels exist even when this runs before the signed-in rows were built.
  makeValueLabels();
  noteValueLabel->setText(QString::number(notes));
  shortcutValueLabel->setText(QString::number(shortcuts));
}

QWidget* TopNotchPopoverViewController::makeInfoRow(const QString& title, const QString& value) {
  return makeRow(makeLabel(title, systemFont(14)), makeSecondaryLabel(value, 13));
}

QWidget* TopNotchPopoverViewController::makeActionRow(
    const QString& title, const QString& buttonTitle,
    void (TopNotchPopoverViewController::*action)(), std::optional<QColor> tint) {
  auto* button = new QPushButton(buttonTitle);
  button->setFont(systemFont(13, QFont::DemiBold));
  // A fixed size policy keeps the button at its size hint instead of stretching it across the row.
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (tint) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, *tint);
    button->setPalette(palette);
  }
  // Calls the given member function on this controller; the connection ends when either the button
  // or the controller is deleted.
  connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
  return makeRow(makeLabel(title, systemFont(14)), button);
}

void TopNotchPopoverViewController::openAccessbility() {
  showKeyboardAccessExplanation(view_ ? view_->window() : nullptr);
}

void TopNotchPopoverViewController::handleLogin() {
  // The callback is only taken for a sign-in started here.
  PendingSignIn::shared().begin();
  openInBrowser(webBase() + "/auth/bridge?p=mac");
}

void TopNotchPopoverViewController::goToWorkspace() { openInBrowser(webBase() + "/workspaces"); }

void TopNotchPopoverViewController::handleLogOut() { AuthManager::shared().logout(); }

void TopNotchPopoverViewController::showSettingsMenu(QWidget* sender) {
  // A menu from an earlier click that settingsMenu still refers to is deleted first.
  delete settingsMenu;
  auto* menu = new QMenu(QStringLiteral("Settings"), sender);
  menu->setObjectName(QStringLiteral("settingsMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* quit = menu->addAction(QStringLiteral("Quit"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, [this] { quitApp(); });
  settingsMenu = menu;
  // Opens 4 pixels below the button's bottom-left corner, in global coordinates.
  menu->popup(sender->mapToGlobal(QPoint(0, sender->height() + 4)));
}

void TopNotchPopoverViewController::quitApp() { QCoreApplication::quit(); }

void TopNotchPopoverViewController::toggleStartAtLogin() {
  if (!startAtLoginCheck) return;
  LoginItems* items = services::loginItems();
  // Starts as a failure, so a missing login-items service is reported like a failed call.
  Status status = Status::failure("start at login is not available");
  if (items) {
    // clicked fires after the checkbox has toggled, so a checked box means register and an
    // unchecked one means unregister.
    status = startAtLoginCheck->isChecked() ? items->registerItem(helperBundleID)
                                            : items->unregisterItem(helperBundleID);
  }
  // A failure is only logged; the checkbox keeps the state the user gave it.
  if (!status) {
    std::fprintf(stderr, "StartAtLogin toggle failed: %s\n", status.message.c_str());
    std::fflush(stderr);
  }
}

void TopNotchPopoverViewController::toggleMenubarIcon() {
  AppDelegate* delegate = AppDelegate::shared();
  if (!delegate) return;
  // A shown icon that is not flagged is removed and the flag set; an icon that is present while
  // flagged just clears the flag; with no icon, one is set up.
  if (delegate->statusItem && !menubarIconHidden) {
    delegate->statusItem.reset();
    menubarIconHidden = true;
  } else if (menubarIconHidden && delegate->statusItem) {
    // A tray icon always has its button: nothing to make again.
    menubarIconHidden = false;
  } else if (!delegate->statusItem) {
    delegate->setUpStatusItem();
    menubarIconHidden = false;
  }
}

void TopNotchPopoverViewController::openHelp() {}

}  // namespace pv
