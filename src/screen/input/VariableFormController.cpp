/*
 * Shows the variable form in its own window over the program the user was in, and after
 * confirmation pastes the filled text back there. presentVariableForm builds and loads the form
 * HTML, then on a later main-queue turn showVariableWindow saves the previous frontmost window,
 * shows and focuses the form and installs an Escape monitor. finishVariableInput stores the result
 * as a pending paste; completeCopy drops the window, reactivates the saved window and polls until
 * it is frontmost or a deadline passes, then paste() runs. Each deferred task holds a weak copy of
 * alive_ and does nothing once it has expired.
 */
#include "screen/input/VariableFormController.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "expansion/PasteOutput.h"
#include "platform/Services.h"
#include "screen/input/VariableFormBuilder.h"

namespace pv {
namespace {

// Sees the key presses of every window of the program before they are
// delivered; swallows Escape.
class EscapeMonitor final : public QObject {
 public:
  explicit EscapeMonitor(std::function<void()> onEscape) : onEscape_(std::move(onEscape)) {}

 protected:
  // Only Escape key presses are consumed; every other event goes on to its receiver.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    onEscape_();
    return true;
  }

 private:
  std::function<void()> onEscape_;
};

// Runs the task on the main queue, or at once when there is none.
void post(double seconds, std::function<void()> task) {
  // With no main queue the task runs at once and the delay is ignored.
  if (MainQueue* queue = services::mainQueue()) {
    seconds > 0 ? queue->postAfter(seconds, std::move(task)) : queue->post(std::move(task));
  } else {
    task();
  }
}

QScreen* screenWithPointer() {
  // Falls back to the primary screen when the pointer is over none.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

VariableFormController::VariableFormController(VariableInputView& view, PasteOutput& paste,
                                               SystemWorkspace& workspace)
    : view_(view), paste_(paste), workspace_(workspace) {}

VariableFormController::~VariableFormController() {
  removeKeyMonitor();
  if (variableFormWindow_) {
    // Detaching the view's widget keeps it from being deleted along with the window, which the
    // unique pointer destroys next.
    if (QWidget* widget = view_.widget()) widget->setParent(nullptr);
  }
}

void VariableFormController::presentVariableForm(
    const NoteV3& note, std::vector<Variable> variables, const std::string& noteHTML,
    int deleteCount, const std::shared_ptr<TypedAfterMatch>& typedAfter) {
  ButtonMarks marks = collectButtonMarks(note.contentDictionary());
  std::string formHTML = buildVariableFormHTML(noteHTML, variables, marks);
  view_.setNote(note);
  view_.loadFormHTML(formHTML);
  // finishVariableInput accepts a result only while this flag is set.
  awaitingConfirmation_ = true;
  deleteCount_ = deleteCount;
  typedAfter_ = typedAfter;
  std::weak_ptr<bool> alive = alive_;
  // Showing is deferred to the main queue; the note is captured by copy.
  post(0, [this, alive, note] {
    if (!alive.expired()) showVariableWindow(note);
  });
}

Subscription VariableFormController::subscribeConfirmations(
    std::function<void(const VariableFormConfirmation&)> handler) {
  return view_.subscribeResults(std::move(handler));
}

void VariableFormController::showVariableWindow(const NoteV3& note) {
  std::optional<WindowHandle> frontmost = workspace_.frontmostWindow();
  // A form shown over the form keeps the window the user came from.
  bool isOwnWindow = frontmost && variableFormWindow_ &&
                     *frontmost == static_cast<WindowHandle>(variableFormWindow_->winId());
  // When the form itself is frontmost, the window saved earlier is kept.
  if (!isOwnWindow) previousFrontmostApp_ = frontmost;

  if (!variableFormWindow_) {
    auto window = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                     Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window->resize(kWidth, kHeight);
    QRect area = screenWithPointer()->availableGeometry();
    // Centred on the available area of the screen under the pointer, and only when first created.
    window->move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    variableFormWindow_ = std::move(window);
  } else if (variableFormWindow_->isVisible()) {
    // Mapped anew, the window comes to the desktop the user is on.
    variableFormWindow_->hide();
  }
  QWidget* window = variableFormWindow_.get();
  window->setWindowTitle(QString::fromStdString(note.title));
  QWidget* content = view_.widget();
  // The view's widget is added only when it is not already a child of this window.
  if (content && content->parentWidget() != window) window->layout()->addWidget(content);

  // Clears a minimized state so that show() brings the window up.
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
  // As a pager would: window managers refuse a focus request of a program
  // that has seen no input of the user.
  workspace_.activate(static_cast<WindowHandle>(window->winId()));
  if (content) content->setFocus(Qt::ActiveWindowFocusReason);
  // Replaces any earlier monitor, so repeated shows leave only one installed.
  installVariableWindowKeyMonitor();
}

void VariableFormController::installVariableWindowKeyMonitor() {
  removeKeyMonitor();
  std::weak_ptr<bool> alive = alive_;
  auto monitor = std::make_unique<EscapeMonitor>([this, alive] {
    if (!alive.expired()) closeVariableWindow();
  });
  QCoreApplication::instance()->installEventFilter(monitor.get());
  varWinKeyMonitor_ = std::move(monitor);
}

void VariableFormController::removeKeyMonitor() {
  if (!varWinKeyMonitor_) return;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    app->removeEventFilter(varWinKeyMonitor_.get());
  }
  // It may be the one calling us, from inside its filter.
  varWinKeyMonitor_.release()->deleteLater();
}

void VariableFormController::dropWindow() {
  if (!variableFormWindow_) return;
  variableFormWindow_->hide();
  if (QWidget* content = view_.widget(); content && content->parentWidget()) {
    content->setParent(nullptr);
  }
  // Not at once: the window may be handling the key that closes it.
  variableFormWindow_.release()->deleteLater();
}

void VariableFormController::closeVariableWindow() {
  removeKeyMonitor();
  dropWindow();
  awaitingConfirmation_ = false;
  // Escape closes without pasting and returns focus to the saved window once; the saved handle is
  // cleared after.
  if (previousFrontmostApp_) {
    workspace_.activate(*previousFrontmostApp_);
    previousFrontmostApp_.reset();
  }
}

void VariableFormController::finishVariableInput(const NoteV3&, const std::string& html,
                                                 const std::string& text) {
  // A second confirmation, or one after Escape, is ignored.
  if (!awaitingConfirmation_) return;
  awaitingConfirmation_ = false;
  // typedAfter_ is moved into the pending paste, so the controller no longer holds it.
  pendingPaste_ = PendingPaste{html, text, deleteCount_, std::move(typedAfter_)};
  std::weak_ptr<bool> alive = alive_;
  post(0, [this, alive] {
    if (!alive.expired()) completeCopy();
  });
}

void VariableFormController::completeCopy() {
  // Escape must not close a form that is no longer there.
  removeKeyMonitor();
  dropWindow();
  // Exchanging clears the saved window, so a later close will not activate it again.
  std::optional<WindowHandle> target = std::exchange(previousFrontmostApp_, std::nullopt);
  if (target) workspace_.activate(*target);
  // The deadline is taken now, so the first wait of kPasteNoEarlierThan counts toward it.
  double deadline = services::clock().now() + kPasteNoLaterThan;
  std::weak_ptr<bool> alive = alive_;
  post(kPasteNoEarlierThan, [this, alive, target, deadline] {
    if (!alive.expired()) pasteWhenFrontmost(target, deadline);
  });
}

void VariableFormController::pasteWhenFrontmost(std::optional<WindowHandle> target,
                                                double deadline) {
  double left = deadline - services::clock().now();
  // Pastes at once when there is no window to wait for, when the deadline has passed (within a
  // microsecond), or when the target is frontmost.
  if (!target || left <= 1e-6 || workspace_.frontmostWindow() == target) {
    paste();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // The next check never waits past the deadline: with 0.05 s left and an interval of 0.1 s, it
  // waits 0.05 s.
  post(std::min(kFocusPollInterval, left), [this, alive, target, deadline] {
    if (!alive.expired()) pasteWhenFrontmost(target, deadline);
  });
}

void VariableFormController::paste() {
  // Taking and clearing the pending paste first makes the paste happen at most once.
  if (!pendingPaste_) return;
  PendingPaste pending = std::move(*pendingPaste_);
  pendingPaste_.reset();
  paste_.finalHTMLText = std::move(pending.html);
  paste_.finalPlainText = std::move(pending.text);
  paste_.pasteFinalContent(pending.deleteCount, pending.typedAfter);
}

}  // namespace pv
