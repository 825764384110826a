/*
 * A test workspace that records each URL opened and each window activated, and answers
 * frontmost-window and window-class queries from fields the test sets.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Workspace.h"

namespace pv {

// Records what was opened and activated; the window in front is set by the test.
class MemoryWorkspace final : public SystemWorkspace {
 public:
  bool openURL(const std::string& url) override {
    openedURLs.push_back(url);
    // The URL is recorded even when failOpening makes the call report failure.
    return !failOpening;
  }
  std::optional<WindowHandle> frontmostWindow() override { return frontmost; }
  bool activate(WindowHandle window) override {
    activated.push_back(window);
    // Activating makes the window frontmost, so a later frontmostWindow() returns it.
    frontmost = window;
    return true;
  }

  std::optional<WindowClass> windowClass(WindowHandle window) override {
    // A window with no entry in classes has no class.
    if (auto found = classes.find(window); found != classes.end()) return found->second;
    return std::nullopt;
  }

  std::vector<std::string> openedURLs;
  std::vector<WindowHandle> activated;
  std::optional<WindowHandle> frontmost;
  std::map<WindowHandle, WindowClass> classes;
  bool failOpening = false;
};

}  // namespace pv
