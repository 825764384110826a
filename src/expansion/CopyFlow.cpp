#include "expansion/CopyFlow.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/PasteOutput.h"
#include "model/state/GlobalVariables.h"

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
  int deleteCount = watcher_.pendingDeleteCount;
  if (!renderer_->isLoaded()) {
    held_.emplace(note, deleteCount);
    if (waitingForPage_) return;
    waitingForPage_ = true;
    renderer_->whenLoaded(guarded([this] {
      waitingForPage_ = false;
      if (!held_) return;
      auto [heldNote, heldCount] = std::move(*held_);
      held_.reset();
      run(heldNote, heldCount);
    }));
    return;
  }
  run(note, deleteCount);
}

void CopyFlow::run(const NoteV3& note, int deleteCount) {
  // Texts a broken earlier render left behind belong to another note.
  paste_.finalHTMLText.reset();
  paste_.finalPlainText.reset();
  Expansion expansion{++generation_, deleteCount};
  WebViewAction setContent = WebViewAction::setEditorContent(note.contentJSONString);
  if (!note.variables.empty()) {
    std::vector<Variable> variables(note.variables.begin(), note.variables.end());
    renderer_->performAction(
        setContent, guarded([this, expansion, note, variables](const std::optional<Json>&) {
          requestFormHTML(expansion, note, variables);
        }));
  } else {
    renderer_->performAction(setContent, guarded([this, expansion](const std::optional<Json>&) {
                               requestRenderedTexts(expansion);
                             }));
  }
}

void CopyFlow::requestRenderedTexts(const Expansion& expansion) {
  if (!renderer_ || !isCurrent(expansion)) return;
  renderer_->performAction(WebViewAction::getContentHTML(),
                           guarded([this, expansion](const std::optional<Json>& result) {
                             storeRenderedText(expansion, result, Field::html);
                           }));
  renderer_->performAction(WebViewAction::getContentPlainText(),
                           guarded([this, expansion](const std::optional<Json>& result) {
                             storeRenderedText(expansion, result, Field::plainText);
                           }));
}

void CopyFlow::storeRenderedText(const Expansion& expansion, const std::optional<Json>& result,
                                 Field field) {
  // A later expansion owns the page and the texts now.
  if (!isCurrent(expansion)) return;
  if (!result || !result->is_string()) return;
  std::optional<std::string>& slot =
      field == Field::html ? paste_.finalHTMLText : paste_.finalPlainText;
  slot = result->get<std::string>();
  paste_.pasteFinalContent(expansion.deleteCount);
}

void CopyFlow::requestFormHTML(const Expansion& expansion, const NoteV3& note,
                               const std::vector<Variable>& variables) {
  if (!renderer_ || !isCurrent(expansion)) return;
  renderer_->performAction(
      WebViewAction::getContentHTML(),
      guarded([this, expansion, note, variables](const std::optional<Json>& result) {
        openVariableForm(expansion, note, variables, result);
      }));
}

void CopyFlow::openVariableForm(const Expansion& expansion, const NoteV3& note,
                                const std::vector<Variable>& variables,
                                const std::optional<Json>& result) {
  if (!isCurrent(expansion)) return;
  if (!result || !result->is_string()) return;
  form_.presentVariableForm(note, variables, result->get<std::string>(), expansion.deleteCount);
}

}  // namespace pv
