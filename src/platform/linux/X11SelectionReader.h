#pragma once

#include <cstdint>
#include <memory>

#include "platform/Pasteboard.h"

namespace pv {

// Reads what another X client offers on a selection, on an X connection of
// its own, blocking the calling thread until the whole read is done or its
// deadline passes: the owner's TARGETS, then each type worth saving, large
// ones by INCR. An owner in this process cannot answer meanwhile; read
// those through Qt instead.
class X11SelectionReader {
 public:
  // None without a display.
  static std::unique_ptr<X11SelectionReader> open();
  ~X11SelectionReader();

  // Empty and complete when nobody owns the selection.
  PasteboardContents read(Selection selection, const PasteboardReadLimits& limits);
  // The server's time now, for owning a selection; 0 when it cannot be had.
  uint32_t serverTime();

  struct Impl;

 private:
  explicit X11SelectionReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pv
