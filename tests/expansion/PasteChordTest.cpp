/*
 * Checks pasteChordFor on a table of window classes. The listed xterm-style terminals expect
 * Shift-Insert on PRIMARY, the other listed terminals expect Control-Shift-V on the clipboard, and
 * every other class, an empty one, or none expects the plain command-V chord.
 */
#include <gtest/gtest.h>

#include "expansion/PasteChord.h"

namespace pv {
namespace {

// One table row: the optional class of the frontmost window (nullopt when none is known) and the
// chord expected for it.
struct ChordCase {
  std::optional<WindowClass> windowClass;
  PasteChord chord;
};

TEST(PasteChordTest, TerminalsPasteTheirOwnWayEverythingElseOnControlV) {
  const PasteChord controlV{keycode::kV, keyflag::kCommand, Selection::clipboard};
  const PasteChord controlShiftV{keycode::kV, keyflag::kCommand | keyflag::kShift,
                                 Selection::clipboard};
  const PasteChord shiftInsert{keycode::kInsert, keyflag::kShift, Selection::primary};
  // The "firefox-terminal" row expects controlV, so a name that merely contains "terminal" does
  // not count as a terminal.
  const ChordCase cases[] = {
      {WindowClass{"xterm", "XTerm"}, shiftInsert},
      {WindowClass{"xterm", "UXTerm"}, shiftInsert},
      {WindowClass{"urxvt", "URxvt"}, shiftInsert},
      {WindowClass{"gnome-terminal-server", "Gnome-terminal"}, controlShiftV},
      {WindowClass{"xfce4-terminal", "Xfce4-terminal"}, controlShiftV},
      {WindowClass{"konsole", "konsole"}, controlShiftV},
      {WindowClass{"tilix", "Tilix"}, controlShiftV},
      // Either name tells it.
      {WindowClass{"", "Xfce4-Terminal"}, controlShiftV},
      {WindowClass{"mousepad", "Mousepad"}, controlV},
      {WindowClass{"libreoffice", "libreoffice-writer"}, controlV},
      {WindowClass{"navigator", "firefox-terminal"}, controlV},
      {WindowClass{"", ""}, controlV},
      {std::nullopt, controlV},
  };
  for (const ChordCase& c : cases) {
    // The loop hides which row failed, so each failure is labelled "instance/name", or "none" for
    // a missing class.
    SCOPED_TRACE(c.windowClass ? c.windowClass->instance + "/" + c.windowClass->name : "none");
    EXPECT_EQ(pasteChordFor(c.windowClass), c.chord);
  }
}

}  // namespace
}  // namespace pv
