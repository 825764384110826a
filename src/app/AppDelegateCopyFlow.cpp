#include <cstdio>

#include "app/AppDelegate.h"
#include "platform/Services.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11KeySynthesizer.h"
#include "web/EditorWebView.h"
#include "web/NoteVariableInputView.h"

namespace pv {
namespace {

// Without a display nothing can be typed; the paste still puts the note on
// the pasteboard.
class NoKeySynthesizer final : public KeySynthesizer {
 public:
  bool postKey(int64_t, uint64_t, bool) override { return false; }
};

// Without a window manager to ask, the form gives no window back.
class NoWorkspace final : public SystemWorkspace {
 public:
  bool openURL(const std::string&) override { return false; }
  std::optional<WindowHandle> frontmostWindow() override { return std::nullopt; }
  bool activate(WindowHandle) override { return false; }
};

SystemWorkspace& workspaceOrNone() {
  static NoWorkspace none;
  SystemWorkspace* installed = services::workspace();
  return installed ? *installed : none;
}

}  // namespace

// The copy flow's subscriptions to the form's results, the sign-in state and
// the note to copy; the paste and the form it needs are made here, once.
void AppDelegate::bindStreams() {
  if (!pasteOutput) {
    pasteboard = std::make_unique<QtPasteboard>();
    keySynthesizer = X11KeySynthesizer::create();
    if (!keySynthesizer) {
      std::puts("Cannot synthesise keys (no X display with XTEST): notes are not pasted");
      std::fflush(stdout);
      keySynthesizer = std::make_unique<NoKeySynthesizer>();
    }
    pasteOutput = std::make_unique<PasteOutput>(*pasteboard, *keySynthesizer, abbreviationWatcher);
  }
  if (!copyInputView) copyInputView = std::make_unique<NoteVariableInputView>();
  if (!variableForm) {
    variableForm =
        std::make_unique<VariableFormController>(*copyInputView, *pasteOutput, workspaceOrNone());
  }
  if (!copyFlow) {
    copyFlow = std::make_unique<CopyFlow>(*pasteOutput, *variableForm, abbreviationWatcher);
    copyFlow->bindStreams([this](bool isLoggedIn) { handleLoginState(isLoggedIn); });
  }
}

// The hidden editor page that renders a note's content.
void AppDelegate::createHiddenEditor() {
  if (!webView) webView = std::make_unique<EditorWebView>();
  if (copyFlow) copyFlow->setRenderer(webView.get());
}

void AppDelegate::expandNote(const NoteV3& note) {
  if (copyFlow) copyFlow->expandNote(note);
}

// Pastes the rendered texts once both are there.
void AppDelegate::pasteFinalContent() {
  if (pasteOutput) pasteOutput->pasteFinalContent();
}

}  // namespace pv
