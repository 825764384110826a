#include "expansion/CopyFlow.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/PasteOutput.h"
#include "model/document/JsonReader.h"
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
      guarded([this, handleLoginState = std::move(handleLoginState)](const bool& loggedIn) {
        // Another user's notes, or none.
        rendered_.clear();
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
  if (note.variables.empty()) {
    if (std::optional<RenderedNotes::Texts> kept = rendered_.find(note)) {
      // From the main loop all the same: the match that published the note
      // is still under way.
      auto paste = guarded([this, expansion, texts = std::move(*kept)] {
        if (isCurrent(expansion)) pasteRendered(expansion, texts);
      });
      if (MainQueue* queue = services::mainQueue()) {
        queue->post(std::move(paste));
      } else {
        paste();
      }
      return;
    }
  }
  WebViewAction render = WebViewAction::renderContent(note.contentJSONString);
  if (!note.variables.empty()) {
    std::vector<Variable> variables(note.variables.begin(), note.variables.end());
    renderer_->performAction(
        render, guarded([this, expansion, note, variables](const std::optional<Json>& result) {
          openVariableForm(expansion, note, variables, result);
        }),
        failedStep(expansion));
  } else {
    renderer_->performAction(render,
                             guarded([this, expansion, note](const std::optional<Json>& result) {
                               storeRenderedTexts(expansion, note, result);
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

namespace {

// One rendering of the page's answer; none when it is not a text.
std::optional<std::string> rendering(const std::optional<Json>& result, const char* which) {
  if (!result || !result->is_object()) return std::nullopt;
  return jsonread::string(*result, which);
}

}  // namespace

void CopyFlow::storeRenderedTexts(const Expansion& expansion, const NoteV3& note,
                                  const std::optional<Json>& result) {
  // A later expansion owns the page and the texts now.
  if (!isCurrent(expansion)) return;
  std::optional<std::string> html = rendering(result, "html");
  std::optional<std::string> text = rendering(result, "text");
  if (html && text) rendered_.store(note, {*html, *text});
  if (html) paste_.finalHTMLText = std::move(html);
  if (text) paste_.finalPlainText = std::move(text);
  paste_.pasteFinalContent(expansion.deleteCount, expansion.typedAfter);
  finish(expansion);
}

void CopyFlow::pasteRendered(const Expansion& expansion, const RenderedNotes::Texts& texts) {
  paste_.finalHTMLText = texts.html;
  paste_.finalPlainText = texts.plainText;
  paste_.pasteFinalContent(expansion.deleteCount, expansion.typedAfter);
  finish(expansion);
}

void CopyFlow::openVariableForm(const Expansion& expansion, const NoteV3& note,
                                const std::vector<Variable>& variables,
                                const std::optional<Json>& result) {
  if (!isCurrent(expansion)) return;
  std::optional<std::string> html = rendering(result, "html");
  if (!html) {
    finish(expansion);
    return;
  }
  // Keys typed from now on go to the form, not the target.
  if (expansion.typedAfter) expansion.typedAfter->stopFollowing();
  form_.presentVariableForm(note, variables, *html, expansion.deleteCount, expansion.typedAfter);
  finish(expansion);
}

}  // namespace pv
