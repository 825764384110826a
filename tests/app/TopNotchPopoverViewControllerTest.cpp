/*
 * Checks the popover's content area against a store, keychain and platform services held in
 * memory. SetUp installs fake accessibility, workspace and login-item services plus build settings
 * aimed at a local web base; TearDown undoes them in reverse order. rowsOf reads the content the
 * way a user sees it, labels as text and buttons bracketed, and buttonTitled finds a button to
 * click. Each test seeds the store through member, note and abbreviation, builds a controller with
 * viewWillAppear, then changes data or state and checks how labels and rows follow.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "app/TopNotchPopoverViewController.h"
#include "app/WidgetApplication.h"
#include "auth/PendingSignIn.h"

#include "model/document/JsonReader.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/signin/AuthManager.h"
#include "model/state/GlobalVariables.h"
#include "model/workspaces/WorkspaceMembership.h"
#include "network/BuildSettings.h"
#include "platform/Services.h"
#include "platform/memory/ManualMainQueue.h"
#include "platform/memory/MemoryAccessibility.h"
#include "platform/memory/MemoryLoginItems.h"
#include "platform/memory/MemoryWorkspace.h"
#include "support/StoreTest.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

// One row of the content area as the user reads it: its texts left to right.
using Row = std::vector<std::string>;

// Each item of contentStack's layout is one row widget, read left to right through its own layout.
// Labels add their text and push buttons add "[title]", so a button can be told from a label;
// other widgets are skipped.
std::vector<Row> rowsOf(TopNotchPopoverViewController& controller) {
  std::vector<Row> rows;
  QLayout* layout = controller.contentStack->layout();
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* row = layout->itemAt(i)->widget();
    Row texts;
    QLayout* rowLayout = row->layout();
    for (int j = 0; j < rowLayout->count(); ++j) {
      QWidget* widget = rowLayout->itemAt(j)->widget();
      if (auto* label = qobject_cast<QLabel*>(widget)) texts.push_back(label->text().toStdString());
      if (auto* button = qobject_cast<QPushButton*>(widget)) {
        texts.push_back("[" + button->text().toStdString() + "]");
      }
    }
    rows.push_back(texts);
  }
  return rows;
}

// Searches every descendant of the content stack and returns the first exact title match, or
// nullptr.
QPushButton* buttonTitled(TopNotchPopoverViewController& controller, const QString& title) {
  for (auto* button : controller.contentStack->findChildren<QPushButton*>()) {
    if (button->text() == title) return button;
  }
  return nullptr;
}

class TopNotchPopoverViewControllerTest : public test::StoreTest {
 protected:
  static void SetUpTestSuite() { test::ensureWidgetApplication(); }

  void SetUp() override {
    StoreTest::SetUp();
    services::setAccessibility(&accessibility);
    services::setWorkspace(&workspace);
    services::setLoginItems(&loginItems);
    BuildSettings settings = BuildSettings::compiled();
    // A development base lets the URLs that Login and Edit open be compared exactly.
    settings.isProductionBuild = false;
    settings.developmentWebBase = "http://127.0.0.1:3999";
    BuildSettings::overrideForTesting(settings);
  }

  // Overrides are cleared before StoreTest::TearDown, reversing SetUp, so no later test sees these
  // fakes.
  void TearDown() override {
    BuildSettings::overrideForTesting(std::nullopt);
    services::setLoginItems(nullptr);
    services::setWorkspace(nullptr);
    services::setAccessibility(nullptr);
    StoreTest::TearDown();
  }

  void signInWithEmail(const std::string& uid, const std::string& email) {
    signIn(uid);
    // The email is stored under kEmail because the Email row reads it from the keychain.
    keychain.items[AuthManager::kEmail] = email;
  }

  static void member(const std::string& workspace, const std::string& user) {
    // An editor membership ties the workspace to the user; the count test shows notes in W1
    // counted and notes elsewhere not.
    WorkspaceMembership::upsertFromJSON(Json{{"workspace_id", workspace},
                                             {"role", "editor"},
                                             {"updated_at", 1},
                                             {"user_id", user},
                                             {"workspace_order_index", 0},
                                             {"is_deleted", false}},
                                        true);
  }
  static void note(const std::string& workspace) {
    NoteV3 n;
    n.workspaceID = workspace;
    n.saveObject();
  }
  // Abbreviations carry a userID; the count test shows only the signed-in user's are counted.
  static void abbreviation(const std::string& user, const std::string& text) {
    AbbrV3 a;
    a.text = text;
    a.userID = user;
    a.saveObject();
  }

  MemoryAccessibility accessibility;
  MemoryWorkspace workspace;
  MemoryLoginItems loginItems;
};

TEST_F(TopNotchPopoverViewControllerTest, ContentFollowsSignInAndKeyboardAccess) {
  struct Case {
    bool signedIn;
    bool trusted;
    std::vector<Row> rows;
  };
  // Signed out, the login row shows whatever the trust state. Signed in without keyboard access,
  // only the Allow row shows. Only signed in and trusted gives the five rows.
  const Case cases[] = {
      {false, true, {{"You're not logged in", "[Login]"}}},
      {false, false, {{"You're not logged in", "[Login]"}}},
      {true, false, {{"Accessibility Permission", "[Allow]"}}},
      {true,
       true,
       {{"Email", "ana@example.com"},
        {"Note Count", "0"},
        {"Shortcut Count", "0"},
        {"Workspace", "[Edit]"},
        {"Account", "[Logout]"}}},
  };
  for (const auto& c : cases) {
    // Clearing the keychain signs out, so each case starts from nothing.
    keychain.items.clear();
    if (c.signedIn) signInWithEmail("U1", "ana@example.com");
    accessibility.trusted = c.trusted;
    TopNotchPopoverViewController controller;
    controller.viewWillAppear();
    EXPECT_EQ(rowsOf(controller), c.rows)
        << "signed in " << c.signedIn << ", trusted " << c.trusted;
  }
}

TEST_F(TopNotchPopoverViewControllerTest, HeaderAndTheAllowButtonTint) {
  signIn("U1");
  accessibility.trusted = false;
  TopNotchPopoverViewController controller;
  controller.viewWillAppear();
  QWidget* view = controller.view();
  auto* title = view->findChild<QLabel*>("titleLabel");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "Pravik");
  EXPECT_EQ(title->font().pixelSize(), 22);
  EXPECT_TRUE(title->font().bold());
  auto* version = view->findChild<QLabel*>("versionLabel");
  ASSERT_TRUE(version);
  // No version is set on the application, so the label shows its fallback.
  EXPECT_EQ(version->text(), "v1.0.0") << "no version set on the application";
  EXPECT_LE(view->maximumWidth(), 380);

  QPushButton* allow = buttonTitled(controller, "Allow");
  ASSERT_TRUE(allow);
  EXPECT_EQ(allow->palette().color(QPalette::ButtonText),
            TopNotchPopoverViewController::systemBlue());
  EXPECT_EQ(allow->font().pixelSize(), 13);
  EXPECT_EQ(allow->font().weight(), QFont::DemiBold);
}

TEST_F(TopNotchPopoverViewControllerTest, CountsComeFromTheStoreAndFollowNewData) {
  signInWithEmail("U1", "ana@example.com");
  member("W1", "U1");
  note("W1");
  note("W1");
  note("W-elsewhere");
  abbreviation("U1", "hi");
  abbreviation("U2", "hi");
  TopNotchPopoverViewController controller;
  controller.viewWillAppear();
  // Two of the three notes are in W1; U2's abbreviation is not counted.
  EXPECT_EQ(rowsOf(controller)[1], (Row{"Note Count", "2"}));
  EXPECT_EQ(rowsOf(controller)[2], (Row{"Shortcut Count", "1"}));

  note("W1");
  abbreviation("U1", "bye");
  abbreviation("U1", "yo");
  // The labels do not poll; only dataDidChange refreshes them.
  EXPECT_EQ(controller.noteValueLabel->text(), "2") << "nothing refreshes without the signal";
  dataDidChange().raise();
  EXPECT_EQ(controller.noteValueLabel->text(), "3");
  // Abbreviations are now hi, bye and yo for U1, so 3.
  EXPECT_EQ(controller.shortcutValueLabel->text(), "3");
  EXPECT_EQ(rowsOf(controller)[1], (Row{"Note Count", "3"}));
}

// A burst raises the signal once per changed note; the counts, each a count
// of the whole store, follow at most once per interval, the last time after
// the burst.
TEST_F(TopNotchPopoverViewControllerTest, ABurstOfChangesRefreshesTheCountsAFewTimesASecond) {
  // ManualMainQueue holds delayed work until advance is called, so the throttled refresh can be
  // seen waiting.
  ManualMainQueue queue;
  services::setMainQueue(&queue);
  signInWithEmail("U1", "ana@example.com");
  member("W1", "U1");
  note("W1");
  TopNotchPopoverViewController controller;
  controller.viewWillAppear();
  clock.advance(1);

  note("W1");
  dataDidChange().raise();
  EXPECT_EQ(controller.noteValueLabel->text(), "2") << "the first change shows at once";
  for (int i = 0; i < 500; ++i) {
    note("W1");
    dataDidChange().raise();
  }
  EXPECT_EQ(controller.noteValueLabel->text(), "2");
  // 500 raises inside one interval leave exactly one queued refresh.
  EXPECT_EQ(queue.pendingCount(), 1u) << "one refresh waits for the whole burst";
  // Both the clock and the queue must move: the queue runs the refresh, and the refresh reads the
  // clock.
  clock.advance(TopNotchPopoverViewController::kCountsRefreshInterval);
  queue.advance(TopNotchPopoverViewController::kCountsRefreshInterval);
  // One seeded note, one shown at once and 500 from the burst: 1 + 1 + 500 = 502.
  EXPECT_EQ(controller.noteValueLabel->text(), "502");
  services::setMainQueue(nullptr);
}

TEST_F(TopNotchPopoverViewControllerTest, ValueLabelsSurviveRebuilds) {
  signInWithEmail("U1", "ana@example.com");
  member("W1", "U1");
  note("W1");
  TopNotchPopoverViewController controller;
  controller.viewWillAppear();
  QLabel* notes = controller.noteValueLabel;
  controller.rebuildContent();
  controller.rebuildContent();
  // Two rebuilds must keep the same label object, so signal handlers that update it stay valid.
  EXPECT_EQ(controller.noteValueLabel.data(), notes);
  EXPECT_EQ(rowsOf(controller)[1], (Row{"Note Count", "1"}));
}

TEST_F(TopNotchPopoverViewControllerTest, AKeychainThatCannotBeReadShowsTheSignedOutRow) {
  signInWithEmail("U1", "ana@example.com");
  // With unreadable keychain reads, the user counts as signed out even though a uid is stored.
  keychain.failReads = true;
  TopNotchPopoverViewController controller;
  controller.viewWillAppear();
  EXPECT_EQ(rowsOf(controller), (std::vector<Row>{{"You're not logged in", "[Login]"}}));
  controller.refreshCounts();
  // Counts fall to 0 when no user can be read.
  EXPECT_EQ(controller.noteValueLabel->text(), "0");
}

TEST_F(TopNotchPopoverViewControllerTest, LogoutSignsOutAndTheRowsFollow) {
  signInWithEmail("U1", "ana@example.com");
  GlobalVariables::isLoggedIn().publish(true);
  TopNotchPopoverViewController controller;
  controller.viewWillAppear();
  ASSERT_EQ(rowsOf(controller).size(), 5u);
  buttonTitled(controller, "Logout")->click();
  EXPECT_FALSE(GlobalVariables::isLoggedIn().value());
  // Logout removes the uid but keeps the email, as the next line checks.
  EXPECT_EQ(keychain.items.count(AuthManager::kUID), 0u);
  EXPECT_EQ(keychain.items.at(AuthManager::kEmail), "ana@example.com");
  EXPECT_EQ(rowsOf(controller), (std::vector<Row>{{"You're not logged in", "[Login]"}}));

  // A sign-in elsewhere rebuilds it too.
  signInWithEmail("U1", "ana@example.com");
  // Publishing isLoggedIn rebuilds the rows without a call to rebuildContent.
  GlobalVariables::isLoggedIn().publish(true);
  EXPECT_EQ(rowsOf(controller).size(), 5u);
}

TEST_F(TopNotchPopoverViewControllerTest, LoginAndEditOpenTheWebApplication) {
  TopNotchPopoverViewController controller;
  controller.viewWillAppear();
  // PendingSignIn is shared, so a sign-in left by another test is ended first and again at the
  // end.
  PendingSignIn::shared().end();
  buttonTitled(controller, "Login")->click();
  EXPECT_TRUE(PendingSignIn::shared().isPending());
  signInWithEmail("U1", "ana@example.com");
  controller.rebuildContent();
  buttonTitled(controller, "Edit")->click();
  // Login opens the sign-in bridge and Edit opens the workspaces page, both under the development
  // base.
  EXPECT_EQ(workspace.openedURLs, (std::vector<std::string>{
                                      "http://127.0.0.1:3999/auth/bridge?p=mac",
                                      "http://127.0.0.1:3999/workspaces",
                                  }));
  PendingSignIn::shared().end();
}

TEST_F(TopNotchPopoverViewControllerTest, AllowExplainsWhyTheKeyboardCannotBeWatched) {
  signIn("U1");
  accessibility.trusted = false;
  accessibility.reason = "This is a Wayland session.";
  TopNotchPopoverViewController controller;
  controller.viewWillAppear();
  buttonTitled(controller, "Allow")->click();
  QMessageBox* shown = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // The dialog is found among the visible top-level widgets.
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) shown = box;
  }
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->informativeText(), "This is a Wayland session.");
  // Only the explanation is shown; no URL is opened.
  EXPECT_TRUE(workspace.openedURLs.empty()) << "there is no settings pane to open";
  shown->close();
}

TEST_F(TopNotchPopoverViewControllerTest, StartAtLoginShowsAndSwitchesTheLoginItem) {
  loginItems.registered.insert("com.ovrin.Pravik.LoginItem");
  TopNotchPopoverViewController controller;
  controller.viewWillAppear();
  QCheckBox* check = controller.startAtLoginCheck;
  ASSERT_TRUE(check);
  EXPECT_EQ(check->text(), "Start at login");
  EXPECT_TRUE(check->isChecked());

  // Unchecking unregisters the login item; checking again registers it.
  check->click();
  EXPECT_TRUE(loginItems.registered.empty());
  check->click();
  EXPECT_EQ(loginItems.registered.count("com.ovrin.Pravik.LoginItem"), 1u);

  loginItems.registered.clear();
  controller.viewWillAppear();
  // viewWillAppear reads the registration again instead of keeping the old state.
  EXPECT_FALSE(check->isChecked()) << "read again at every showing";
}

TEST_F(TopNotchPopoverViewControllerTest, AFailedSwitchIsLoggedAndTheCheckboxKeepsTheUsersState) {
  loginItems.failChanges = true;
  TopNotchPopoverViewController controller;
  controller.viewWillAppear();
  testing::internal::CaptureStderr();
  controller.startAtLoginCheck->click();
  std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged, "StartAtLogin toggle failed: the login items cannot be changed\n");
  // The failure is logged, but the checkbox stays as the user clicked it, and nothing is
  // registered.
  EXPECT_TRUE(controller.startAtLoginCheck->isChecked());
  EXPECT_TRUE(loginItems.registered.empty());
}

TEST_F(TopNotchPopoverViewControllerTest, SettingsMenuHoldsQuit) {
  TopNotchPopoverViewController controller;
  controller.viewWillAppear();
  auto* gear = controller.view()->findChild<QWidget*>("settingsButton");
  ASSERT_TRUE(gear);
  controller.showSettingsMenu(gear);
  ASSERT_TRUE(controller.settingsMenu);
  EXPECT_EQ(controller.settingsMenu->title(), "Settings");
  ASSERT_EQ(controller.settingsMenu->actions().size(), 1);
  EXPECT_EQ(controller.settingsMenu->actions()[0]->text(), "Quit");
  // The menu opens 4 px below the gear's bottom-left corner, in global coordinates.
  EXPECT_EQ(controller.settingsMenu->pos(), gear->mapToGlobal(QPoint(0, gear->height() + 4)));
  controller.settingsMenu->close();
}

}  // namespace
}  // namespace pv
