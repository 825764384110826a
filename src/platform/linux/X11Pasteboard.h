#pragma once

#include <memory>

#include "platform/Pasteboard.h"

namespace pv {

// The CLIPBOARD and PRIMARY selections of the X display the Qt application
// runs on; needs a QGuiApplication on xcb. Qt's clipboard owns what this
// offers, so that the program's own windows paste it without a round trip;
// the requests of other clients are answered here, from Qt's event loop:
// each fetch tells its requestor apart (the focused window's client or
// another, such as a clipboard manager), and large types go by INCR,
// reported to their last chunk. Reads of other clients' offers go through
// an X connection of their own, with one deadline for the whole read. An
// offer cleared and replaced in one go never leaves the selection without
// an owner, and CLIPBOARD's offer goes to the clipboard manager when this
// goes.
class X11Pasteboard final : public Pasteboard {
 public:
  using Pasteboard::clearContents;
  using Pasteboard::writeItems;

  // Types larger than this go by INCR, in chunks of this size.
  static constexpr size_t kIncrChunk = 256 * 1024;
  // A requestor that takes no chunk for this long has given up.
  static constexpr int kStalledTransferMs = 5000;
  // The handoff to the clipboard manager ends once the manager has asked
  // for nothing for this long, or for this long after it has taken every
  // type.
  static constexpr int kManagerIdleMs = 5000;
  static constexpr int kManagerSettledMs = 300;

  // None without a QGuiApplication on an X display.
  static std::unique_ptr<X11Pasteboard> create();
  // Hands what CLIPBOARD offers to the clipboard manager, where one runs
  // (the owner of CLIPBOARD_MANAGER), so that it outlives the program:
  // serves the manager itself, without the event loop, until the manager
  // has it. Without a manager the offer goes; PRIMARY's goes in any case.
  ~X11Pasteboard() override;

  void clearContents(Selection selection) override;
  void writeItems(const std::vector<PasteboardItem>& items, Selection selection) override;
  PasteboardContents readContents(Selection selection, const PasteboardReadLimits& limits) override;
  void setFetchedHandler(std::function<void(const PasteboardFetch&)> handler) override;

  struct Impl;

 private:
  explicit X11Pasteboard(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pv
