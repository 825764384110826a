#pragma once

#include <cstdint>
#include <optional>

#include "platform/KeyboardTap.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

namespace pv {

// How an application pastes: the key with its modifiers, and the selection
// that key pastes from.
struct PasteChord {
  int64_t keyCode = keycode::kV;
  uint64_t flags = keyflag::kCommand;
  Selection selection = Selection::clipboard;

  bool operator==(const PasteChord&) const = default;
};

// Terminal emulators keep Control-V for the program they run: most paste
// the clipboard on Control-Shift-V, xterm and rxvt paste PRIMARY on
// Shift-Insert. Everything else, and a window of no known class, pastes on
// Control-V.
PasteChord pasteChordFor(const std::optional<WindowClass>& windowClass);

}  // namespace pv
