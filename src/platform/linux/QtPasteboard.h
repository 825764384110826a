#pragma once

#include <memory>

#include "platform/Pasteboard.h"

namespace pv {

// The CLIPBOARD and PRIMARY selections through the Qt clipboard; needs a
// QGuiApplication. What it offers is served by Qt's event loop, so another
// program can fetch it only while the main loop runs. Qt tells neither the
// requestor nor a transfer's chunks: every fetch counts as the focused
// application's, ended.
class QtPasteboard final : public Pasteboard {
 public:
  using Pasteboard::clearContents;
  using Pasteboard::writeItems;

  QtPasteboard();
  ~QtPasteboard() override;

  void clearContents(Selection selection) override;
  void writeItems(const std::vector<PasteboardItem>& items, Selection selection) override;
  // Another program's text/plain arrives decoded to UTF-8 from whichever
  // text target it offers. Each type waits Qt's own timeout: the deadline
  // is not kept. An owner that vanishes mid-read gives nothing more.
  PasteboardContents readContents(Selection selection, const PasteboardReadLimits& limits) override;
  void setFetchedHandler(std::function<void(const PasteboardFetch&)> handler) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pv
