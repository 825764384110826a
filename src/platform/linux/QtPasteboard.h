#pragma once

#include <memory>

#include "platform/Pasteboard.h"

namespace pv {

// The CLIPBOARD selection through the Qt clipboard; needs a QGuiApplication.
// What it offers is served by Qt's event loop, so another program can fetch
// it only while the main loop runs.
class QtPasteboard final : public Pasteboard {
 public:
  QtPasteboard();
  ~QtPasteboard() override;

  void clearContents() override;
  void writeItems(const std::vector<PasteboardItem>& items) override;
  // Another program's text/plain arrives decoded to UTF-8 from whichever
  // text target it offers. An owner that vanishes mid-read, or that sends
  // nothing, gives none.
  std::optional<std::string> data(const std::string& type) override;
  void setFetchedHandler(std::function<void()> handler) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pv
