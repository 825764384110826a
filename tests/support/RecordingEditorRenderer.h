#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include "expansion/EditorRenderer.h"

#include "model/document/JsonReader.h"

namespace pv::test {

// Stands in for the editor page: records each action and holds its
// completion until the test answers it, as the page would, in order.
class RecordingEditorRenderer final : public EditorRenderer {
 public:
  struct Call {
    WebViewAction action;
    Completion completion;
    Failure failed;
    bool answered = false;
  };

  void performAction(const WebViewAction& action, Completion completion,
                     Failure failed = nullptr) override {
    calls.push_back({action, std::move(completion), std::move(failed)});
  }
  bool isLoaded() const override { return loaded; }
  void whenLoaded(std::function<void()> task) override {
    if (loaded) {
      task();
    } else {
      waiting.push_back(std::move(task));
    }
  }

  void finishLoading() {
    loaded = true;
    auto tasks = std::move(waiting);
    waiting.clear();
    for (auto& task : tasks) task();
  }

  // Answers the oldest call not answered yet; false when there is none.
  bool answerNext(std::optional<Json> result = std::nullopt) {
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].answered) continue;
      calls[i].answered = true;
      if (calls[i].completion) calls[i].completion(result);
      return true;
    }
    return false;
  }
  // The evaluation failed: the completion is never called, the failure is.
  bool failNext() {
    for (auto& call : calls) {
      if (call.answered) continue;
      call.answered = true;
      if (call.failed) call.failed();
      return true;
    }
    return false;
  }

  // The kinds of the calls so far, as their script names.
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& call : calls) {
      switch (call.action.kind) {
        case WebViewAction::Kind::setEditorContent:
          out.push_back("set:" + call.action.content);
          break;
        case WebViewAction::Kind::getContentHTML:
          out.push_back("html");
          break;
        case WebViewAction::Kind::getContentPlainText:
          out.push_back("text");
          break;
        case WebViewAction::Kind::renderContent:
          out.push_back("render:" + call.action.content);
          break;
      }
    }
    return out;
  }

  std::vector<Call> calls;
  std::vector<std::function<void()>> waiting;
  bool loaded = true;
};

}  // namespace pv::test
