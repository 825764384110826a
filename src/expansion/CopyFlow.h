#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expansion/EditorRenderer.h"
#include "expansion/RenderedNotes.h"
#include "expansion/TypedAfterMatch.h"
#include "expansion/VariableFormPresenter.h"
#include "model/notes/NoteV3.h"
#include "model/text/Observable.h"

namespace pv {

class AbbreviationWatcher;
class PasteOutput;

// From a matched note to its paste: the note's content goes into the hidden
// editor page, which renders it in one call; a note without variables is
// pasted as soon as its HTML and plain text are there, and the next time
// from those texts while its content stays the same; one with variables
// goes to the form with its HTML. Expansions run one after another in the order matched: the
// page and the pasted texts serve one at a time. The application delegate
// owns one and forwards to it. Main thread only.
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

  // A step the page never answers gives up its expansion after this long.
  static constexpr double kStepTimeout = 5.0;

  // Starts the flow for a note just matched, or queues it behind the one on
  // its way or behind the page's loading. Runs inside the match, so the
  // watcher's pending Delete count is the abbreviation's length and its
  // followed keys are this match's; both go with this expansion to its
  // paste.
  void expandNote(const NoteV3& note);

 private:
  struct Queued {
    NoteV3 note;
    int deleteCount;
    std::shared_ptr<TypedAfterMatch> typedAfter;
  };
  // The expansion on its way; steps of an earlier one no longer count.
  struct Expansion {
    uint64_t generation;
    int deleteCount;
    std::shared_ptr<TypedAfterMatch> typedAfter;
  };
  void startNext();
  void run(const Queued& queued);
  // The expansion ended: pasted, handed to the form, or failed.
  void finish(const Expansion& expansion);
  EditorRenderer::Failure failedStep(const Expansion& expansion);
  // Each rendering that is a text goes to the paste, which goes once both
  // are there; both kept for the note's next expansion.
  void storeRenderedTexts(const Expansion& expansion, const NoteV3& note,
                          const std::optional<Json>& result);
  void pasteRendered(const Expansion& expansion, const RenderedNotes::Texts& texts);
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
  std::deque<Queued> queue_;
  bool running_ = false;
  bool waitingForPage_ = false;
  RenderedNotes rendered_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pv
