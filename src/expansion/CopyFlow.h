#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expansion/EditorRenderer.h"
#include "expansion/VariableFormPresenter.h"
#include "model/notes/NoteV3.h"
#include "model/text/Observable.h"

namespace pv {

class AbbreviationWatcher;
class PasteOutput;

// From a matched note to its paste: the note's content goes into the hidden
// editor page, which renders it; a note without variables is pasted as soon
// as its HTML and plain text are there, one with variables goes to the form
// with its HTML. The application delegate owns one and forwards to it. Main
// thread only.
class CopyFlow {
 public:
  // None is owned; all must outlive this.
  CopyFlow(PasteOutput& paste, VariableFormPresenter& form, const AbbreviationWatcher& watcher);
  ~CopyFlow();

  // The hidden editor, created after bindStreams; null until then.
  void setRenderer(EditorRenderer* renderer) { renderer_ = renderer; }

  // The form's confirmations, the sign-in state (changes only, to
  // `handleLoginState`) and the note to copy; once, at start-up.
  void bindStreams(std::function<void(bool)> handleLoginState);

  // Starts the flow for a note just matched. Runs inside the match, so the
  // watcher's pending Delete count is the abbreviation's length; it goes
  // with this expansion to its paste. While the editor page is still
  // loading, the latest such note waits for it.
  void expandNote(const NoteV3& note);

 private:
  // One expansion on its way; only the latest one may store or paste.
  struct Expansion {
    uint64_t generation;
    int deleteCount;
  };
  enum class Field { html, plainText };

  void run(const NoteV3& note, int deleteCount);
  void requestRenderedTexts(const Expansion& expansion);
  void storeRenderedText(const Expansion& expansion, const std::optional<Json>& result,
                         Field field);
  void requestFormHTML(const Expansion& expansion, const NoteV3& note,
                       const std::vector<Variable>& variables);
  void openVariableForm(const Expansion& expansion, const NoteV3& note,
                        const std::vector<Variable>& variables, const std::optional<Json>& result);
  bool isCurrent(const Expansion& expansion) const { return expansion.generation == generation_; }
  // Runs the task unless this flow is gone by then.
  template <typename F>
  auto guarded(F task);

  PasteOutput& paste_;
  VariableFormPresenter& form_;
  const AbbreviationWatcher& watcher_;
  EditorRenderer* renderer_ = nullptr;
  DisposeBag bag_;
  uint64_t generation_ = 0;
  // A note matched while the page was loading, with its Delete count.
  std::optional<std::pair<NoteV3, int>> held_;
  bool waitingForPage_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pv
