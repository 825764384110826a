#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <nlohmann/json.hpp>

#include "expansion/EditorRenderer.h"
#include "web/JavaScriptQuoted.h"
#include "web/ResultObservable.h"
#include "web/ScriptMessageHandler.h"

namespace pv {

class WebPageHost;

// What EditorWebView takes through Requestable: carry out the action and
// hand its result to the completion.
struct EditorWebViewRequest {
  WebViewAction action;
  EditorRenderer::Completion completion;

  static EditorWebViewRequest invokeAction(WebViewAction action,
                                           EditorRenderer::Completion completion) {
    return {std::move(action), std::move(completion)};
  }
};

// What EditorWebView emits on its result signal.
struct EditorWebViewResult {
  enum class Kind { completeAction, finishedLoading };
  Kind kind = Kind::finishedLoading;
  // For completeAction: the action carried out and what the page's script
  // gave for it.
  WebViewAction action;
  std::optional<nlohmann::json> result;

  static EditorWebViewResult completeAction(WebViewAction action,
                                            std::optional<nlohmann::json> result) {
    return {Kind::completeAction, std::move(action), std::move(result)};
  }
  static EditorWebViewResult finishedLoading() { return {}; }
};

// The hidden editor page that turns a note's content document into HTML and
// plain text for pasting. Made once at start-up and never shown; the page
// loads at construction. Main thread only.
class EditorWebView : public QObject,
                      public EditorRenderer,
                      public ResultObservable<EditorWebViewResult>,
                      public Requestable<EditorWebViewRequest>,
                      public ScriptMessageHandler {
  Q_OBJECT

 public:
  using Request = EditorWebViewRequest;
  using Result = EditorWebViewResult;

  // Loads the editor page from the resources; a page that is not there is
  // a broken installation and stops the program with a message naming it.
  explicit EditorWebView(QObject* parent = nullptr);
  // The same with another page file.
  explicit EditorWebView(const std::filesystem::path& page, QObject* parent = nullptr);
  ~EditorWebView() override;

  void performAction(const WebViewAction& action, Completion completion,
                     Failure failed = nullptr) override;
  bool isLoaded() const override { return isLoaded_; }
  void whenLoaded(std::function<void()> task) override;
  void request(Request request) override;

  // Messages of the page to "iosHandler"; the program acts on none of them.
  void handleScriptMessage(const ScriptMessage& message);
  void didReceiveScriptMessage(const ScriptMessage& message) override;

  // The script that carries out the action in the page.
  static std::string script(const WebViewAction& action);

  std::shared_ptr<WeakScriptMessageHandler> weakScriptMessageHandler;
  // Nothing reads it.
  bool showToolBar = true;

 private:
  void setUpEditor(const std::filesystem::path& page);
  void didFinishNavigation();

  std::unique_ptr<WebPageHost> host_;
  bool isLoaded_ = false;
  std::vector<std::function<void()>> waitingForLoad_;
};

// The position of an editor message type among those the page may post;
// 17 for any other.
int editorMessageTypeIndex(std::string_view type);

}  // namespace pv
