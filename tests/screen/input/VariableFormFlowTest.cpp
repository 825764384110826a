#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/CopyFlow.h"
#include "expansion/PasteOutput.h"
#include "platform/KeyboardTap.h"
#include "platform/Services.h"
#include "platform/memory/ManualMainQueue.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/RecordingKeySynthesizer.h"
#include "screen/input/VariableFormController.h"
#include "support/RecordingEditorRenderer.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

QApplication& application() {
  static int argc = 1;
  static char name[] = "pv_screen_input_tests";
  static char* argv[] = {name, nullptr};
  // No display needed: these tests look at the window, not at the screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: torn down at exit, after the platform, it crashes.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A widget that records the keys that reach it.
class KeyRecordingWidget final : public QWidget {
 public:
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// The form view without a page: records what it is given; the test confirms.
class FakeInputView final : public VariableInputView {
 public:
  QWidget* widget() override { return widget_.get(); }
  void setNote(const NoteV3& n) override { note = n; }
  void loadFormHTML(const std::string& html) override { formHTML.push_back(html); }
  Subscription subscribeResults(
      std::function<void(const VariableFormConfirmation&)> handler) override {
    handlers.push_back(std::move(handler));
    return {};
  }
  void confirm(const std::string& html, const std::string& text) {
    for (auto& handler : handlers) handler({*note, html, text});
  }

  std::unique_ptr<KeyRecordingWidget> widget_ = std::make_unique<KeyRecordingWidget>();
  std::optional<NoteV3> note;
  std::vector<std::string> formHTML;
  std::vector<std::function<void(const VariableFormConfirmation&)>> handlers;
};

// The window manager: activation takes effect when the test says so.
class SlowWorkspace final : public SystemWorkspace {
 public:
  bool openURL(const std::string&) override { return true; }
  std::optional<WindowHandle> frontmostWindow() override { return frontmost; }
  bool activate(WindowHandle window) override {
    activated.push_back(window);
    if (activationIsImmediate) frontmost = window;
    return true;
  }
  std::optional<WindowClass> windowClass(WindowHandle) override { return std::nullopt; }
  std::optional<WindowHandle> frontmost;
  std::vector<WindowHandle> activated;
  bool activationIsImmediate = true;
};

// Reads the time of the test's main queue.
class QueueClock final : public Clock {
 public:
  explicit QueueClock(const ManualMainQueue& queue) : queue_(queue) {}
  double now() const override { return queue_.now(); }

 private:
  const ManualMainQueue& queue_;
};

constexpr WindowHandle kTargetWindow = 0x4a00007;

NoteV3 noteWithField(const std::string& title) {
  NoteV3 n;
  n.id = "note-1";
  n.title = title;
  Variable v;
  v.id = "v1";
  v.title = "Name";
  v.typeString = "single_line_field";
  n.variables = {v};
  n.contentJSONString =
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"customButton",)"
      R"("attrs":{"id":"v1","title":"Name"},"marks":[{"type":"bold"}]}]}]})";
  return n;
}

// The copy flow and the form window together, with the editor page, the
// form page and the window manager standing in.
class VariableFormFlowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { application(); }
  void SetUp() override {
    services::setMainQueue(&queue);
    services::setClock(&clock);
    flow.setRenderer(&renderer);
    flow.bindStreams(nullptr);
    workspace.frontmost = kTargetWindow;
  }
  void TearDown() override {
    controller.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    services::setMainQueue(nullptr);
    services::setClock(nullptr);
  }

  // The abbreviation (`length` characters) matched and the editor rendered
  // the note: the form is up.
  void showForm(const NoteV3& n, int length) {
    watcher.pendingDeleteCount = length;
    flow.expandNote(n);
    renderer.answerNext(
        Json{{"html", R"(<p><button class="custom-button" data-id="v1">Name</button></p>)"},
             {"text", "Name"}});
    queue.runPending();
  }
  // Time passes in small steps, as it does for a real main loop.
  void wait(double seconds) {
    for (double waited = 0; waited < seconds - 1e-9; waited += 0.005) queue.advance(0.005);
  }
  bool pressEscape() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    return QCoreApplication::sendEvent(view.widget(), &press);
  }
  int deletes() const { return synthesizer.presses(keycode::kDelete); }
  int pastes() const { return synthesizer.presses(keycode::kV); }

  ManualMainQueue queue;
  QueueClock clock{queue};
  MemoryPasteboard pasteboard;
  RecordingKeySynthesizer synthesizer;
  AbbreviationWatcher watcher{nullptr};
  PasteOutput paste{pasteboard, synthesizer, watcher};
  FakeInputView view;
  SlowWorkspace workspace;
  std::unique_ptr<VariableFormController> controller =
      std::make_unique<VariableFormController>(view, paste, workspace);
  test::RecordingEditorRenderer renderer;
  CopyFlow flow{paste, *controller, watcher};
};

TEST_F(VariableFormFlowTest, TheFormWindowShowsTheNotesForm) {
  showForm(noteWithField("Greeting <b>"), 3);
  ASSERT_THAT(view.formHTML,
              ElementsAre(HasSubstr(R"(<input class="pv-pill" style="font-weight:700;")")));
  EXPECT_EQ(view.note->id, "note-1");

  QWidget* window = controller->variableFormWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(520, 480));
  EXPECT_EQ(window->windowTitle(), QString("Greeting <b>"));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(view.widget()->window(), window);
  EXPECT_TRUE(controller->hasKeyMonitor());
  // Its own activation, as a pager would ask.
  EXPECT_THAT(workspace.activated, ElementsAre(static_cast<WindowHandle>(window->winId())));
}

TEST_F(VariableFormFlowTest, ConfirmingPastesOnceWhenTheWindowInFrontIsBack) {
  showForm(noteWithField("T"), 3);
  workspace.activationIsImmediate = false;
  workspace.frontmost = static_cast<WindowHandle>(controller->variableFormWindow()->winId());
  // Typing into the form passes the keyboard tap; a shortcut there too.
  watcher.typedBuffer = "Alice";
  watcher.pendingDeleteCount = 0;

  view.confirm("<p><b>Alice</b></p>", "Alice");
  view.confirm("<p><b>Again</b></p>", "Again");
  queue.runPending();
  EXPECT_EQ(controller->variableFormWindow(), nullptr);
  EXPECT_FALSE(view.widget()->isVisible());
  EXPECT_EQ(workspace.activated.back(), kTargetWindow);

  wait(0.3);
  EXPECT_EQ(pastes(), 0);  // the window in front is not back yet
  workspace.frontmost = kTargetWindow;
  wait(0.03);
  EXPECT_EQ(pastes(), 1);
  EXPECT_EQ(deletes(), 3);
  ASSERT_FALSE(pasteboard.writes.empty());
  EXPECT_EQ(pasteboard.writes[0][0].entries[1].second, "Alice");
  wait(5);
  EXPECT_EQ(pastes(), 1);
}

TEST_F(VariableFormFlowTest, ThePasteWaitsNoLessThanAMomentAndNoMoreThanASecond) {
  showForm(noteWithField("T"), 2);
  view.confirm("<p>x</p>", "x");
  queue.runPending();
  // Back in front at once, and still not before 0.15 s.
  wait(0.14);
  EXPECT_EQ(pastes(), 0);
  wait(0.02);
  EXPECT_EQ(pastes(), 1);
  // The target reads it, so the next paste need not wait for that.
  pasteboard.simulateFetch(pasteboardtype::kHTML);
  wait(PasteOutput::kFetchesSettled);

  showForm(noteWithField("T"), 2);
  workspace.activationIsImmediate = false;
  workspace.frontmost = 1;
  view.confirm("<p>y</p>", "y");
  queue.runPending();
  wait(0.98);
  EXPECT_EQ(pastes(), 1);
  wait(0.04);
  EXPECT_EQ(pastes(), 2);
}

TEST_F(VariableFormFlowTest, EscapeClosesTheFormWithoutPasting) {
  showForm(noteWithField("T"), 3);
  EXPECT_TRUE(pressEscape());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_THAT(static_cast<KeyRecordingWidget*>(view.widget())->keys, IsEmpty());
  EXPECT_EQ(controller->variableFormWindow(), nullptr);
  EXPECT_FALSE(controller->hasKeyMonitor());
  EXPECT_EQ(workspace.activated.back(), kTargetWindow);

  // A confirmation that comes late is not pasted.
  view.confirm("<p>late</p>", "late");
  wait(5);
  EXPECT_EQ(pastes(), 0);
  EXPECT_THAT(pasteboard.writes, IsEmpty());

  // With the form gone, Escape is the target's own key again.
  pressEscape();
  EXPECT_THAT(static_cast<KeyRecordingWidget*>(view.widget())->keys, ElementsAre(Qt::Key_Escape));
}

TEST_F(VariableFormFlowTest, ASecondFormReusesTheOpenWindow) {
  showForm(noteWithField("First"), 3);
  QWidget* window = controller->variableFormWindow();
  // The form window itself is in front now.
  workspace.frontmost = static_cast<WindowHandle>(window->winId());
  NoteV3 second = noteWithField("Second");
  second.id = "note-2";
  showForm(second, 4);
  EXPECT_EQ(controller->variableFormWindow(), window);
  EXPECT_EQ(window->windowTitle(), QString("Second"));
  EXPECT_EQ(view.note->id, "note-2");

  view.confirm("<p>2</p>", "2");
  wait(2);
  EXPECT_EQ(workspace.activated.back(), kTargetWindow);
  EXPECT_EQ(pastes(), 1);
  EXPECT_EQ(deletes(), 4);
  EXPECT_FALSE(controller->hasKeyMonitor());
}

}  // namespace
}  // namespace pv
