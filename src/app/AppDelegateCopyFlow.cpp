#include <cstdio>

#include "app/AppDelegate.h"

namespace pv {

// The copy flow's subscriptions to the sign-in state, the note to copy and
// the variable form's results.
void AppDelegate::bindStreams() {}

void AppDelegate::createHiddenEditor() {
  webView = std::make_unique<EditorWebView>();
  bag.add(webView->resultSubject()->subscribe(&AppDelegate::ignoreEditorResult));
}

void AppDelegate::ignoreEditorResult(const EditorWebView::Result&) {}

void AppDelegate::usePasteOutput(Pasteboard& pasteboard, KeySynthesizer& keys) {
  pasteOutput = std::make_unique<PasteOutput>(pasteboard, keys, abbreviationWatcher);
}

void AppDelegate::pasteFinalContent() {
  if (!finalPlainText || !finalHTMLText) return;
  if (!pasteOutput) {
    std::puts("Cannot paste: this display offers no way to synthesise keys");
    std::fflush(stdout);
    finalPlainText.reset();
    finalHTMLText.reset();
    return;
  }
  pasteOutput->finalPlainText = std::exchange(finalPlainText, std::nullopt);
  pasteOutput->finalHTMLText = std::exchange(finalHTMLText, std::nullopt);
  pasteOutput->pasteFinalContent();
}

}  // namespace pv
