#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace pv {

// What the program asks of the editor page. renderContent sets the content
// and gives both renderings at once, as an object {"html", "text"}.
struct WebViewAction {
  enum class Kind { setEditorContent, getContentHTML, getContentPlainText, renderContent };
  Kind kind = Kind::getContentHTML;
  // The content document as JSON text, for setEditorContent and renderContent.
  std::string content;

  static WebViewAction setEditorContent(std::string content) {
    return {Kind::setEditorContent, std::move(content)};
  }
  static WebViewAction getContentHTML() { return {Kind::getContentHTML, {}}; }
  static WebViewAction getContentPlainText() { return {Kind::getContentPlainText, {}}; }
  static WebViewAction renderContent(std::string content) {
    return {Kind::renderContent, std::move(content)};
  }
};

// The hidden editor page as the copy flow sees it: content in, HTML and
// plain text out. The web layer implements it; tests use a recording one.
class EditorRenderer {
 public:
  // The script's result; none when it returned nothing.
  using Completion = std::function<void(const std::optional<nlohmann::json>& result)>;
  using Failure = std::function<void()>;

  virtual ~EditorRenderer() = default;

  // Evaluates the action's script; the completion runs only when the
  // evaluation succeeded, `failed` when it did not; on the main thread.
  virtual void performAction(const WebViewAction& action, Completion completion,
                             Failure failed = nullptr) = 0;
  virtual bool isLoaded() const = 0;
  // Runs the task once the page has loaded: at once when it has.
  virtual void whenLoaded(std::function<void()> task) = 0;
};

}  // namespace pv
