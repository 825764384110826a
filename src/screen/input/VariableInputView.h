#pragma once

#include <functional>
#include <string>

#include "expansion/VariableFormPresenter.h"
#include "model/notes/NoteV3.h"
#include "model/text/Observable.h"

class QWidget;

namespace pv {

// The view that shows the form page, as the form window sees it. The web
// layer implements it, so that this layer does not link the web engine.
class VariableInputView {
 public:
  virtual ~VariableInputView() = default;

  // The widget to put in the window; the view keeps ownership.
  virtual QWidget* widget() = 0;
  // The note whose form is shown; confirmations carry it.
  virtual void setNote(const NoteV3& note) = 0;
  virtual void loadFormHTML(const std::string& formHTML) = 0;
  // Each confirmation in the page (the view's result signal).
  virtual Subscription subscribeResults(
      std::function<void(const VariableFormConfirmation&)> handler) = 0;
};

}  // namespace pv
