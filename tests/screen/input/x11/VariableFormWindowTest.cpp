#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/PasteOutput.h"
#include "platform/KeyboardTap.h"
#include "platform/Services.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/RecordingKeySynthesizer.h"
#include "screen/input/VariableFormController.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

constexpr int kTimeoutMs = 5000;

QApplication& displayApplication() {
  static int argc = 1;
  static char name[] = "pravik-form-x11-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* made = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return made;
  }();
  return *app;
}

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// A form view that is a line edit: what the user types shows there.
class LineEditView final : public VariableInputView {
 public:
  QWidget* widget() override { return &edit; }
  void setNote(const NoteV3& n) override { note = n; }
  void loadFormHTML(const std::string&) override {}
  Subscription subscribeResults(std::function<void(const VariableFormConfirmation&)>) override {
    return {};
  }
  QLineEdit edit;
  std::optional<NoteV3> note;
};

NoteV3 note() {
  NoteV3 n;
  n.id = "note-1";
  n.title = "Greeting";
  Variable v;
  v.id = "v1";
  v.typeString = "single_line_field";
  n.variables = {v};
  return n;
}

// The form window on the test session's display, under its window manager,
// over a window of another program standing in for where the user typed.
class VariableFormWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY")) displayApplication();
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    queue = std::make_unique<QtMainQueue>();
    services::setMainQueue(queue.get());
    controller = std::make_unique<VariableFormController>(view, paste, workspace);

    target.setWindowTitle("target");
    target.setGeometry(50, 50, 300, 100);
    target.show();
    ASSERT_TRUE(test::waitUntil([&] { return target.isVisible(); }, kTimeoutMs));
    test::spin(200);
    targetID = static_cast<WindowHandle>(target.winId());
    workspace.activate(targetID);
    ASSERT_TRUE(frontmostBecomes(targetID));
    target.setFocus();
  }
  void TearDown() override {
    controller.reset();
    services::setMainQueue(nullptr);
    queue.reset();
  }

  bool frontmostBecomes(WindowHandle window) {
    return test::waitUntil([&] { return workspace.frontmostWindow() == window; }, kTimeoutMs);
  }
  WindowHandle formWindow() const {
    QWidget* window = controller->variableFormWindow();
    return window ? static_cast<WindowHandle>(window->winId()) : 0;
  }
  // Types through the X server, as the user's keyboard does.
  void typeKeys(const std::string& text) {
    run("xdotool type --delay 20 '" + text + "'");
    test::spin(300);
  }

  std::unique_ptr<QtMainQueue> queue;
  MemoryPasteboard pasteboard;
  RecordingKeySynthesizer synthesizer;
  AbbreviationWatcher watcher{nullptr};
  PasteOutput paste{pasteboard, synthesizer, watcher};
  LineEditView view;
  DesktopWorkspace workspace;
  std::unique_ptr<VariableFormController> controller;
  QLineEdit target;
  WindowHandle targetID = 0;
};

TEST_F(VariableFormWindowTest, TheFormTakesTheFocusAndGivesItBackForThePaste) {
  controller->presentVariableForm(note(), note().variables, "<p>x</p>", 3);
  ASSERT_TRUE(test::waitUntil([&] { return formWindow() != 0; }, kTimeoutMs));
  ASSERT_TRUE(frontmostBecomes(formWindow()));
  QWidget* window = controller->variableFormWindow();
  EXPECT_EQ(window->windowTitle(), QString("Greeting"));
  EXPECT_EQ(window->size(), QSize(520, 480));
  QRect screen = window->screen()->availableGeometry();
  EXPECT_LE((window->geometry().center() - screen.center()).manhattanLength(), 40);

  // The user types into the form at once.
  typeKeys("Alice");
  EXPECT_EQ(view.edit.text(), QString("Alice"));
  EXPECT_TRUE(target.text().isEmpty());

  std::optional<WindowHandle> frontmostAtPaste;
  synthesizer.onPost = [&](const RecordingKeySynthesizer::Posted& key) {
    if (key.keyCode == keycode::kV && key.down) frontmostAtPaste = workspace.frontmostWindow();
  };
  controller->finishVariableInput(note(), "<p>Alice</p>", "Alice");
  ASSERT_TRUE(test::waitUntil([&] { return frontmostAtPaste.has_value(); }, kTimeoutMs));
  EXPECT_EQ(frontmostAtPaste, targetID);
  EXPECT_EQ(controller->variableFormWindow(), nullptr);
  typeKeys("back");
  EXPECT_EQ(target.text(), QString("back"));
}

TEST_F(VariableFormWindowTest, EscapeClosesTheFormAndTheTargetHasTheFocusAgain) {
  controller->presentVariableForm(note(), note().variables, "<p>x</p>", 3);
  ASSERT_TRUE(test::waitUntil([&] { return formWindow() != 0; }, kTimeoutMs));
  ASSERT_TRUE(frontmostBecomes(formWindow()));
  run("xdotool key Escape");
  ASSERT_TRUE(
      test::waitUntil([&] { return controller->variableFormWindow() == nullptr; }, kTimeoutMs));
  EXPECT_TRUE(frontmostBecomes(targetID));
  test::spin(1500);
  EXPECT_TRUE(synthesizer.posted.empty());
  typeKeys("here");
  EXPECT_EQ(target.text(), QString("here"));
}

}  // namespace
}  // namespace pv
