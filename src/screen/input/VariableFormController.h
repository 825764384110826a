#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expansion/VariableFormPresenter.h"
#include "platform/Workspace.h"
#include "screen/input/VariableInputView.h"

class QObject;
class QWidget;

namespace pv {

class PasteOutput;

// The variable form's window: shows the form view floating over the window
// the user was typing in, closes on Escape without pasting, and after a
// confirmation gives the focus back to that window and pastes the filled-in
// note there. The application delegate owns one and forwards to it. Main
// thread only.
class VariableFormController final : public VariableFormPresenter {
 public:
  static constexpr int kWidth = 520;
  static constexpr int kHeight = 480;
  // The paste waits for the window that was in front to be active again,
  // within these bounds after the confirmation.
  static constexpr double kPasteNoEarlierThan = 0.15;
  static constexpr double kPasteNoLaterThan = 1.0;
  static constexpr double kFocusPollInterval = 0.02;

  // None is owned; all must outlive this.
  VariableFormController(VariableInputView& view, PasteOutput& paste, SystemWorkspace& workspace);
  ~VariableFormController() override;

  void presentVariableForm(const NoteV3& note, std::vector<Variable> variables,
                           const std::string& noteHTML, int deleteCount,
                           const std::shared_ptr<TypedAfterMatch>& typedAfter = nullptr) override;
  Subscription subscribeConfirmations(
      std::function<void(const VariableFormConfirmation&)> handler) override;
  // Only the first confirmation of a shown form counts.
  void finishVariableInput(const NoteV3& note, const std::string& html,
                           const std::string& text) override;

  void showVariableWindow(const NoteV3& note);
  // Escape in any of the program's windows closes the form; one monitor at most.
  void installVariableWindowKeyMonitor();
  // Escape: the form goes, the window that was in front comes back, nothing
  // is pasted.
  void closeVariableWindow();
  void completeCopy();

  // The form's window while it is shown or kept for reuse; null otherwise.
  QWidget* variableFormWindow() const { return variableFormWindow_.get(); }
  bool hasKeyMonitor() const { return varWinKeyMonitor_ != nullptr; }

 private:
  struct PendingPaste {
    std::string html;
    std::string text;
    int deleteCount;
    std::shared_ptr<TypedAfterMatch> typedAfter;
  };

  void removeKeyMonitor();
  void dropWindow();
  void pasteWhenFrontmost(std::optional<WindowHandle> target, double deadline);
  void paste();

  VariableInputView& view_;
  PasteOutput& paste_;
  SystemWorkspace& workspace_;
  std::unique_ptr<QWidget> variableFormWindow_;
  std::optional<WindowHandle> previousFrontmostApp_;
  std::unique_ptr<QObject> varWinKeyMonitor_;
  // The shown form: whether it may still be confirmed, and what its paste
  // deletes.
  bool awaitingConfirmation_ = false;
  int deleteCount_ = 0;
  std::shared_ptr<TypedAfterMatch> typedAfter_;
  std::optional<PendingPaste> pendingPaste_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pv
