#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>
#include <nlohmann/json.hpp>

#include "expansion/VariableFormPresenter.h"
#include "model/notes/NoteV3.h"
#include "model/text/Observable.h"
#include "screen/input/VariableInputView.h"
#include "web/ResultObservable.h"
#include "web/ScriptMessageHandler.h"

class QPushButton;
class QWebEngineView;

namespace pv {

class WebPageHost;

// What NoteVariableInputView takes through Requestable: show this note's form.
struct NoteVariableInputRequest {
  NoteV3 note;
  std::string html;

  static NoteVariableInputRequest setup(NoteV3 note, std::string html) {
    return {std::move(note), std::move(html)};
  }
};

// The variable form's view: the form page of the resources in a web view.
// The page shows the form HTML, the user fills it in and confirms there, and
// the view emits the filled-in note (didTapConfirm) on its result signal.
// Made once; the page loads at construction. Main thread only.
class NoteVariableInputView : public QWidget,
                              public VariableInputView,
                              public ResultObservable<VariableFormConfirmation>,
                              public Requestable<NoteVariableInputRequest>,
                              public ScriptMessageHandler {
  Q_OBJECT

 public:
  using Request = NoteVariableInputRequest;
  using Result = VariableFormConfirmation;

  explicit NoteVariableInputView(QWidget* parent = nullptr);
  // The same with another page file.
  explicit NoteVariableInputView(const std::filesystem::path& page, QWidget* parent = nullptr);
  ~NoteVariableInputView() override;

  QWidget* widget() override { return this; }
  void setNote(const NoteV3& value) override { note = value; }
  // Sends the form HTML to the page; a form sent before the page has loaded
  // is shown once it has.
  void loadFormHTML(const std::string& formHTML) override;
  Subscription subscribeResults(std::function<void(const Result&)> handler) override;
  void request(Request request) override;

  // Pretty-printed JSON text of the dictionary; empty (with a console line)
  // when it cannot be written.
  static std::string scriptJSON(const nlohmann::json& dictionary);
  // The page has loaded: it gets the form asked for meanwhile.
  void loadNoteContent();
  // A confirmation from the page: {"html", "text"} under "copyHandler".
  void handleCopyMessage(const ScriptMessage& message);
  void didReceiveScriptMessage(const ScriptMessage& message) override;
  // Asks the page for the filled-in form and emits it.
  void requestFinalContent();

  bool isLoaded() const;

  QWebEngineView* webView = nullptr;
  // Made and styled, but not placed: the page has its own confirm button.
  std::unique_ptr<QWidget> footerView;
  std::unique_ptr<QPushButton> copyButton;
  std::optional<NoteV3> note;
  DisposeBag bag;

 private:
  void setUpFormWebView(const std::filesystem::path& page);
  void emitConfirmation(const nlohmann::json& content);

  std::unique_ptr<WebPageHost> host_;
  std::shared_ptr<WeakScriptMessageHandler> weakScriptMessageHandler_;
  // The last form asked for, shown again when the page (re)loads.
  std::optional<std::string> formHTML_;
};

}  // namespace pv
