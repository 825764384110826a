#include "expansion/CopyFlow.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/PasteOutput.h"
#include "model/state/GlobalVariables.h"
#include "platform/Services.h"

namespace pv {

template <typename F>
auto CopyFlow::guarded(F task) {
  return [alive = std::weak_ptr<bool>(alive_), task = std::move(task)](auto&&... args) mutable {
    if (alive.expired()) return;
    task(std::forward<decltype(args)>(args)...);
  };
}

CopyFlow::CopyFlow(PasteOutput& paste, VariableFormPresenter& form,
                   const AbbreviationWatcher& watcher)
    : paste_(paste), form_(form), watcher_(watcher) {}

CopyFlow::~CopyFlow() = default;

void CopyFlow::bindStreams(std::function<void(bool)> handleLoginState) {
  bag_.add(form_.subscribeConfirmations(guarded([this](const VariableFormConfirmation& result) {
    form_.finishVariableInput(result.note, result.html, result.text);
  })));
  bag_.add(GlobalVariables::isLoggedIn().subscribeChanges(
      guarded([handleLoginState = std::move(handleLoginState)](const bool& loggedIn) {
        if (handleLoginState) handleLoginState(loggedIn);
      })));
  bag_.add(
      GlobalVariables::noteToCopy().subscribe(guarded([this](const std::optional<NoteV3>& note) {
        if (note) expandNote(*note);
      })));
}

void CopyFlow::expandNote(const NoteV3& note) {
  if (!renderer_) return;
  // Read now, inside the match: later keys (the form's among them) change it.
  queue_.push_back({note, watcher_.pendingDeleteCount, watcher_.lastMatchTyping});
  startNext();
}

void CopyFlow::startNext() {
  if (running_ || queue_.empty()) return;
  if (!renderer_->isLoaded()) {
    if (waitingForPage_) return;
    waitingForPage_ = true;
    renderer_->whenLoaded(guarded([this] {
      waitingForPage_ = false;
      startNext();
    }));
    return;
  }
  Queued next = std::move(queue_.front());
  queue_.pop_front();
  run(next);
}

void CopyFlow::run(const Queued& queued) {
  // Texts a broken earlier render left behind belong to another note.
  paste_.finalHTMLText.reset();
  paste_.finalPlainText.reset();
  running_ = true;
  Expansion expansion{++generation_, queued.deleteCount, queued.typedAfter};
  if (MainQueue* queue = services::mainQueue()) {
    queue->postAfter(kStepTimeout, guarded([this, expansion] {
                       if (isCurrent(expansion) && running_) finish(expansion);
                     }));
  }
  const NoteV3& note = queued.note;
  WebViewAction setContent = WebViewAction::setEditorContent(note.contentJSONString);
  if (!note.variables.empty()) {
    std::vector<Variable> variables(note.variables.begin(), note.variables.end());
    renderer_->performAction(
        setContent, guarded([this, expansion, note, variables](const std::optional<Json>&) {
          requestFormHTML(expansion, note, variables);
        }),
        failedStep(expansion));
  } else {
    renderer_->performAction(setContent, guarded([this, expansion](const std::optional<Json>&) {
                               requestRenderedTexts(expansion);
                             }),
                             failedStep(expansion));
  }
}

void CopyFlow::finish(const Expansion& expansion) {
  if (!isCurrent(expansion) || !running_) return;
  running_ = false;
  // Steps still on their way belong to an expansion that is over.
  ++generation_;
  startNext();
}

EditorRenderer::Failure CopyFlow::failedStep(const Expansion& expansion) {
  return guarded([this, expansion] { finish(expansion); });
}

void CopyFlow::requestRenderedTexts(const Expansion& expansion) {
  if (!renderer_ || !isCurrent(expansion)) return;
  renderer_->performAction(WebViewAction::getContentHTML(),
                           guarded([this, expansion](const std::optional<Json>& result) {
                             storeRenderedText(expansion, result, Field::html);
                           }),
                           failedStep(expansion));
  renderer_->performAction(WebViewAction::getContentPlainText(),
                           guarded([this, expansion](const std::optional<Json>& result) {
                             storeRenderedText(expansion, result, Field::plainText);
                             // The plain text comes last: pasted or not, this
                             // expansion is over.
                             finish(expansion);
                           }),
                           failedStep(expansion));
}

void CopyFlow::storeRenderedText(const Expansion& expansion, const std::optional<Json>& result,
                                 Field field) {
  // A later expansion owns the page and the texts now.
  if (!isCurrent(expansion)) return;
  if (!result || !result->is_string()) return;
  std::optional<std::string>& slot =
      field == Field::html ? paste_.finalHTMLText : paste_.finalPlainText;
  slot = result->get<std::string>();
  paste_.pasteFinalContent(expansion.deleteCount, expansion.typedAfter);
}

void CopyFlow::requestFormHTML(const Expansion& expansion, const NoteV3& note,
                               const std::vector<Variable>& variables) {
  if (!renderer_ || !isCurrent(expansion)) return;
  renderer_->performAction(
      WebViewAction::getContentHTML(),
      guarded([this, expansion, note, variables](const std::optional<Json>& result) {
        openVariableForm(expansion, note, variables, result);
      }),
      failedStep(expansion));
}

void CopyFlow::openVariableForm(const Expansion& expansion, const NoteV3& note,
                                const std::vector<Variable>& variables,
                                const std::optional<Json>& result) {
  if (!isCurrent(expansion)) return;
  if (!result || !result->is_string()) {
    finish(expansion);
    return;
  }
  // Keys typed from now on go to the form, not the target.
  if (expansion.typedAfter) expansion.typedAfter->stopFollowing();
  form_.presentVariableForm(note, variables, result->get<std::string>(), expansion.deleteCount,
                            expansion.typedAfter);
  finish(expansion);
}

}  // namespace pv
