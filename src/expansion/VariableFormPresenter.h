#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "expansion/TypedAfterMatch.h"
#include "model/notes/NoteV3.h"
#include "model/text/Observable.h"

namespace pv {

// The user confirmed the form of a note: its filled-in content.
struct VariableFormConfirmation {
  NoteV3 note;
  std::string html;
  std::string text;
};

// The variable form as the copy flow sees it; the form window implements it.
class VariableFormPresenter {
 public:
  virtual ~VariableFormPresenter() = default;

  // Shows the form of a note whose editor HTML is `noteHTML`. The paste after
  // the form removes `deleteCount` typed characters: the abbreviation's
  // length at the match, whatever is typed into the form meanwhile; with the
  // keys typed after the match before the form came, those go too and are
  // typed again after the note.
  virtual void presentVariableForm(
      const NoteV3& note, std::vector<Variable> variables, const std::string& noteHTML,
      int deleteCount, const std::shared_ptr<TypedAfterMatch>& typedAfter = nullptr) = 0;
  // Each confirmation of the form, on the main thread.
  virtual Subscription subscribeConfirmations(
      std::function<void(const VariableFormConfirmation&)> handler) = 0;
  // Takes a confirmation's texts and pastes them once the form is gone.
  virtual void finishVariableInput(const NoteV3& note, const std::string& html,
                                   const std::string& text) = 0;
};

}  // namespace pv
