#include <cstdio>

#include "app/AppDelegate.h"
#include "platform/Services.h"

namespace pv {
namespace {

// Without a window manager to ask, the form gives no window back.
class NoWorkspace final : public SystemWorkspace {
 public:
  bool openURL(const std::string&) override { return false; }
  std::optional<WindowHandle> frontmostWindow() override { return std::nullopt; }
  bool activate(WindowHandle) override { return false; }
  std::optional<WindowClass> windowClass(WindowHandle) override { return std::nullopt; }
};

SystemWorkspace& workspaceOrNone() {
  static NoWorkspace none;
  SystemWorkspace* installed = services::workspace();
  return installed ? *installed : none;
}

}  // namespace

// The copy flow's subscriptions to the variable form's results, the sign-in
// state and the note to copy. Without a paste output nothing could be
// pasted, and no note is expanded; the sync follows the sign-in state all
// the same.
void AppDelegate::bindStreams() {
  if (copyFlow || followsLoginWithoutPaste_) return;
  if (!pasteOutput) {
    std::puts("Cannot paste: this display offers no way to synthesise keys");
    std::fflush(stdout);
    followsLoginWithoutPaste_ = true;
    bag.add(GlobalVariables::isLoggedIn().subscribeChanges(
        [this](const bool& isLoggedIn) { handleLoginState(isLoggedIn); }));
    return;
  }
  copyInputView = std::make_unique<NoteVariableInputView>();
  variableForm =
      std::make_unique<VariableFormController>(*copyInputView, *pasteOutput, workspaceOrNone());
  copyFlow = std::make_unique<CopyFlow>(*pasteOutput, *variableForm, abbreviationWatcher);
  copyFlow->bindStreams([this](bool isLoggedIn) { handleLoginState(isLoggedIn); });
}

void AppDelegate::createHiddenEditor() {
  webView = std::make_unique<EditorWebView>();
  bag.add(webView->resultSubject()->subscribe(&AppDelegate::ignoreEditorResult));
  if (copyFlow) copyFlow->setRenderer(webView.get());
}

void AppDelegate::expandNote(const NoteV3& note) {
  if (copyFlow) copyFlow->expandNote(note);
}

void AppDelegate::ignoreEditorResult(const EditorWebView::Result&) {}

void AppDelegate::usePasteOutput(Pasteboard& pasteboard, KeySynthesizer& keys) {
  pasteOutput = std::make_unique<PasteOutput>(pasteboard, keys, abbreviationWatcher);
}

}  // namespace pv
