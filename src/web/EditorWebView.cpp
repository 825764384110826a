/*
 * Runs a hidden editor page and lets the program drive it by script. The page loads at
 * construction. Until it finishes loading, tasks queue in whenLoaded, and each finished load emits
 * finishedLoading and runs the queue in order. performAction turns an action into a script call,
 * evaluates it, hands the value to the completion and then emits completeAction. If the renderer
 * crashes, the view marks itself not loaded and loads the page again, so queued tasks wait for the
 * new load. Messages the page posts arrive through a shared handler object and are only matched
 * against the known type names.
 */
#include "web/EditorWebView.h"

#include <array>
#include <cstdio>
#include <iostream>

#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

#include "model/document/JsonReader.h"
#include "platform/Resources.h"
#include "web/WebPageHost.h"

namespace pv {

namespace {

// The same name is registered in setUpEditor and removed in the destructor; handleScriptMessage
// also drops any message not posted under it.
constexpr const char* kHandlerName = "iosHandler";

// Puts a script error message on one console line, e.g. "a\nb" prints as "a b".
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

// Linear search by exact match: "print" gives 0, "height_update" gives 6, "did_tap_edit_link"
// gives 16, and an unknown or empty type gives 17, one past the last index.
int editorMessageTypeIndex(std::string_view type) {
  static constexpr std::array<std::string_view, 17> kTypes = {"print",
                                                              "copy_note",
                                                              "variable_tapped",
                                                              "link_tapped",
                                                              "image_tapped",
                                                              "image_long_tap",
                                                              "height_update",
                                                              "get_content",
                                                              "text_style_update",
                                                              "get_html_content",
                                                              "get_plain_text_content",
                                                              "show_or_hide_placeholder",
                                                              "keyboardState",
                                                              "editor_get_focused",
                                                              "key_stroke",
                                                              "did_tap_copy_link",
                                                              "did_tap_edit_link"};
  for (std::size_t i = 0; i < kTypes.size(); ++i) {
    if (kTypes[i] == type) return static_cast<int>(i);
  }
  return static_cast<int>(kTypes.size());
}

EditorWebView::EditorWebView(QObject* parent) : EditorWebView(resourcePath("index.html"), parent) {}

EditorWebView::EditorWebView(const std::filesystem::path& page, QObject* parent) : QObject(parent) {
  setUpEditor(page);
}

// The handler is removed before the host is released, so a message the page posts meanwhile does
// not reach this view.
EditorWebView::~EditorWebView() {
  host_->removeMessageHandler(kHandlerName);
  // Requests in flight still reach their completions; nothing is emitted.
  WebPageHost::release(std::move(host_));
}

void EditorWebView::setUpEditor(const std::filesystem::path& page) {
  // The handler exists before the host, and the message closure captures the shared handler object
  // rather than this.
  weakScriptMessageHandler = std::make_shared<WeakScriptMessageHandler>(*this);
  host_ = std::make_unique<WebPageHost>();
  host_->addMessageHandler(kHandlerName,
                           [handler = weakScriptMessageHandler](const ScriptMessage& message) {
                             handler->didReceiveScriptMessage(message);
                           });
  // A failed load only logs: isLoaded_ stays false and queued tasks keep waiting for a later
  // successful load.
  connect(host_.get(), &WebPageHost::loadFinished, this, [this, page](bool ok) {
    if (ok) {
      didFinishNavigation();
    } else {
      std::cerr << "The editor page failed to load: " << page.string() << std::endl;
    }
  });
  // The view lives as long as the program: a renderer that crashed or was
  // killed (out of memory) must not leave it without its page.
  connect(host_->page(), &QWebEnginePage::renderProcessTerminated, this,
          [this, page](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            // A normal exit is left alone; only a crashed or killed renderer triggers the reload
            // below.
            if (status == QWebEnginePage::NormalTerminationStatus) return;
            // While the page reloads, whenLoaded queues tasks instead of running them against a
            // dead page; the next successful loadFinished sets this back through
            // didFinishNavigation.
            isLoaded_ = false;
            std::cerr << "The editor page's process ended; loading it again" << std::endl;
            // The reload is posted to the event loop rather than made inside the signal, and its
            // status is discarded, so only the first load can abort the program.
            QTimer::singleShot(0, this, [this, page] { (void)host_->load(page); });
          });
  if (auto loading = host_->load(page); !loading) {
    std::cerr << "Fatal error: the program's installation is broken: " << loading.message
              << std::endl;
    std::abort();
  }
}

// Subscribers hear finishedLoading before any queued task runs.
void EditorWebView::didFinishNavigation() {
  isLoaded_ = true;
  resultSubject()->send(Result::finishedLoading());
  // The queue is moved out and cleared (a moved-from vector is not guaranteed empty) before
  // running. A task that calls whenLoaded runs at once because isLoaded_ is already true, so it
  // never touches the list being walked.
  auto tasks = std::move(waitingForLoad_);
  waitingForLoad_.clear();
  for (auto& task : tasks) task();
}

void EditorWebView::whenLoaded(std::function<void()> task) {
  if (isLoaded_) {
    task();
  } else {
    waitingForLoad_.push_back(std::move(task));
  }
}

// The content goes into a double-quoted literal: content a"b gives setEditorContent("a\"b");. A
// kind not listed falls through to an empty script.
std::string EditorWebView::script(const WebViewAction& action) {
  switch (action.kind) {
    case WebViewAction::Kind::getContentHTML:
      return "getEditorHTMLContent();";
    case WebViewAction::Kind::getContentPlainText:
      return "getEditorPlainTextContent();";
    case WebViewAction::Kind::setEditorContent:
      return "setEditorContent(\"" + escapedForScriptLiteral(action.content) + "\");";
    case WebViewAction::Kind::renderContent:
      return "renderEditorContent(\"" + escapedForScriptLiteral(action.content) + "\");";
  }
  return {};
}

void EditorWebView::performAction(const WebViewAction& action, Completion completion,
                                  Failure failed) {
  std::string text = script(action);
  // An empty script means the kind has no call: failed runs at once, nothing is evaluated and no
  // result is emitted.
  if (text.empty()) {
    if (failed) failed();
    return;
  }
  // The completion still runs if the view is destroyed before the page answers; only the result
  // signal needs the view.
  QPointer<EditorWebView> self(this);
  host_->evaluate(text, [self, action, completion = std::move(completion),
                         failed = std::move(failed)](const ScriptOutcome& outcome) {
    // A script error is logged on one line and reported only through failed; no result is emitted
    // for it.
    if (!outcome.ok()) {
      std::cout << oneLine(outcome.message) << std::endl;
      if (failed) failed();
      return;
    }
    if (completion) completion(outcome.value);
    // The caller's completion runs before subscribers get completeAction.
    if (self) self->resultSubject()->send(Result::completeAction(action, outcome.value));
  });
}

void EditorWebView::request(Request request) {
  // Requests carry no failure callback, so a failed script only logs.
  performAction(request.action, std::move(request.completion));
}

void EditorWebView::didReceiveScriptMessage(const ScriptMessage& message) {
  handleScriptMessage(message);
}

void EditorWebView::handleScriptMessage(const ScriptMessage& message) {
  // Bodies that are not objects, or that lack a readable "type", are dropped.
  if (message.name != kHandlerName || !message.body.is_object()) return;
  auto type = jsonread::string(message.body, "type");
  if (!type) return;
  // The page's messages are known by type, and none of them asks anything
  // of the program.
  (void)editorMessageTypeIndex(*type);
}

}  // namespace pv
