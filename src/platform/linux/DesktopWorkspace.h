#pragma once

#include <memory>

#include "platform/Workspace.h"

namespace pv {

// The desktop session: addresses go to the default handler (xdg-open, via
// Qt), the window in front and its activation go through the window
// manager's _NET_ACTIVE_WINDOW. Needs a Qt GUI application for openURL.
class DesktopWorkspace final : public SystemWorkspace {
 public:
  DesktopWorkspace();
  ~DesktopWorkspace() override;

  bool openURL(const std::string& url) override;
  std::optional<WindowHandle> frontmostWindow() override;
  bool activate(WindowHandle window) override;
  std::optional<WindowClass> windowClass(WindowHandle window) override;

 private:
  struct Display;
  std::unique_ptr<Display> display_;
};

// Whether the text is an absolute address that may be handed to the desktop.
bool isOpenableURL(const std::string& url);

}  // namespace pv
