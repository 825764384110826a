/*
 * Shows the variable form page in a web view and emits the filled-in note. request stores the note
 * and sends the form HTML to the page. The form is kept and sent again on every successful load,
 * so a form sent early still appears. A confirmation arrives either as a "copyHandler" message
 * from the page or as the answer to getFinalContent, which the copy button asks for. Both go
 * through emitConfirmation, which emits only when a note is set and both html and text can be
 * read.
 */
#include "web/NoteVariableInputView.h"

#include <iostream>

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "model/document/JsonReader.h"
#include "model/document/JsonString.h"
#include "platform/Resources.h"
#include "web/JavaScriptQuoted.h"
#include "web/WebPageHost.h"

namespace pv {
namespace {

constexpr const char* kHandlerName = "copyHandler";

// Puts a script error message on one console line for logging.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The form goes in a pretty-printed JSON object and is then quoted as a script string, so the page
// receives JSON text. For example, "<b>x</b>" gives loadHTML("{\n  \"html\": \"<b>x</b>\"\n}");.
std::string loadScript(const std::string& formHTML) {
  return "loadHTML(" + javaScriptQuoted(NoteVariableInputView::scriptJSON({{"html", formHTML}})) +
         ");";
}

}  // namespace

NoteVariableInputView::NoteVariableInputView(QWidget* parent)
    : NoteVariableInputView(resourcePath("input.html"), parent) {}

NoteVariableInputView::NoteVariableInputView(const std::filesystem::path& page, QWidget* parent)
    : QWidget(parent),
      footerView(std::make_unique<QWidget>()),
      copyButton(std::make_unique<QPushButton>()) {
  // The guard keeps a click that arrives during destruction from reaching a dead view.
  connect(copyButton.get(), &QPushButton::clicked, this, [self = QPointer(this)] {
    if (self) self->requestFinalContent();
  });
  // Must come before the layout below, because webView is created here.
  setUpFormWebView(page);

  copyButton->setText("COPY");
  QFont font = copyButton->font();
  font.setPointSize(14);
  font.setWeight(QFont::Medium);
  copyButton->setFont(font);
  copyButton->setStyleSheet("QPushButton { color: black; background-color: #007aff; }");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(webView);
  setFocusProxy(webView);
}

// The handler is removed first. webView is deleted in the body because members such as host_ are
// destroyed only after it.
NoteVariableInputView::~NoteVariableInputView() {
  host_->removeMessageHandler(kHandlerName);
  // The view shows the host's page: it goes first.
  delete webView;
  webView = nullptr;
}

void NoteVariableInputView::setUpFormWebView(const std::filesystem::path& page) {
  host_ = std::make_unique<WebPageHost>();
  weakScriptMessageHandler_ = std::make_shared<WeakScriptMessageHandler>(*this);
  host_->addMessageHandler(kHandlerName,
                           [handler = weakScriptMessageHandler_](const ScriptMessage& message) {
                             handler->didReceiveScriptMessage(message);
                           });
  webView = new QWebEngineView(this);
  webView->setPage(host_->page());
  // Every successful load, reloads included, resends the stored form.
  connect(host_.get(), &WebPageHost::loadFinished, this, [this](bool ok) {
    if (ok) loadNoteContent();
  });
  // A missing page only logs; the view remains but the form never shows.
  if (!host_->load(page)) {
    std::cout << "Error: File not found" << std::endl;
  }
}

bool NoteVariableInputView::isLoaded() const { return host_->isLoaded(); }

std::string NoteVariableInputView::scriptJSON(const nlohmann::json& dictionary) {
  // Non-objects and objects nested too deeply give an empty string. dump can still throw, for
  // example on invalid UTF-8 in a string, and that also gives an empty string.
  if (!dictionary.is_object() || jsonDepthExceeds(dictionary, kMaxJsonWriteDepth)) {
    std::cout << "Error converting dictionary to string: not a dictionary that can be written"
              << std::endl;
    return {};
  }
  try {
    return dictionary.dump(2);
  } catch (const nlohmann::json::exception& error) {
    std::cout << "Error converting dictionary to string: " << error.what() << std::endl;
    return {};
  }
}

void NoteVariableInputView::loadFormHTML(const std::string& formHTML) {
  // Stored before evaluating, so a call made before the page loads, which may fail, is repeated by
  // loadNoteContent after the load.
  formHTML_ = formHTML;
  host_->evaluate(loadScript(formHTML), [](const ScriptOutcome& outcome) {
    if (outcome.ok()) {
      std::cout << "Content inserted successfully" << std::endl;
    } else {
      std::cout << "Error inserting content: " << oneLine(outcome.message) << std::endl;
    }
  });
}

void NoteVariableInputView::loadNoteContent() {
  // The form, not the note's raw content document: shown as HTML, that
  // would offer the document's JSON text for pasting.
  if (!note || !formHTML_) return;
  host_->evaluate(loadScript(*formHTML_), [](const ScriptOutcome& outcome) {
    if (!outcome.ok()) {
      std::cout << "Error inserting content after load: " << oneLine(outcome.message) << std::endl;
    }
  });
}

Subscription NoteVariableInputView::subscribeResults(std::function<void(const Result&)> handler) {
  return resultSubject()->subscribe(std::move(handler));
}

void NoteVariableInputView::request(Request request) {
  // The note is set before the form goes out so that a confirmation carries this note.
  note = std::move(request.note);
  loadFormHTML(request.html);
}

void NoteVariableInputView::didReceiveScriptMessage(const ScriptMessage& message) {
  handleCopyMessage(message);
}

void NoteVariableInputView::handleCopyMessage(const ScriptMessage& message) {
  if (message.name != kHandlerName || !message.body.is_object()) return;
  emitConfirmation(message.body);
}

void NoteVariableInputView::emitConfirmation(const nlohmann::json& content) {
  // Without a note nothing is emitted; if either html or text can't be read, the confirmation is
  // dropped.
  if (!note) return;
  auto html = jsonread::string(content, "html");
  auto text = jsonread::string(content, "text");
  if (!html || !text) return;
  resultSubject()->send(Result{*note, *html, *text});
}

void NoteVariableInputView::requestFinalContent() {
  QPointer<NoteVariableInputView> self(this);
  // Only an object result counts as the filled-in form; it then takes the same path as a page
  // confirmation.
  host_->evaluate("getFinalContent()", [self](const ScriptOutcome& outcome) {
    if (!self || !self->note) return;
    if (!outcome.ok()) {
      std::cout << "Error retrieving content: " << oneLine(outcome.message) << std::endl;
      return;
    }
    if (outcome.value && outcome.value->is_object()) self->emitConfirmation(*outcome.value);
  });
}

}  // namespace pv
