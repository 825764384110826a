#include "expansion/PasteChord.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace pv {
namespace {

// WM_CLASS instance or class names, lower-cased.
constexpr std::array<std::string_view, 5> kPrimaryOnShiftInsert = {"xterm", "uxterm", "rxvt",
                                                                   "urxvt", "rxvt-unicode"};
constexpr std::array<std::string_view, 16> kClipboardOnControlShiftV = {"gnome-terminal",
                                                                        "gnome-terminal-server",
                                                                        "xfce4-terminal",
                                                                        "mate-terminal",
                                                                        "tilix",
                                                                        "terminator",
                                                                        "lxterminal",
                                                                        "sakura",
                                                                        "guake",
                                                                        "tilda",
                                                                        "kgx",
                                                                        "konsole",
                                                                        "yakuake",
                                                                        "qterminal",
                                                                        "kitty",
                                                                        "alacritty"};

std::string lowercased(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

template <size_t N>
bool names(const std::array<std::string_view, N>& list, const WindowClass& windowClass) {
  std::string instance = lowercased(windowClass.instance);
  std::string name = lowercased(windowClass.name);
  return std::find(list.begin(), list.end(), instance) != list.end() ||
         std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

PasteChord pasteChordFor(const std::optional<WindowClass>& windowClass) {
  if (!windowClass) return {};
  if (names(kPrimaryOnShiftInsert, *windowClass)) {
    return {keycode::kInsert, keyflag::kShift, Selection::primary};
  }
  if (names(kClipboardOnControlShiftV, *windowClass)) {
    return {keycode::kV, keyflag::kCommand | keyflag::kShift, Selection::clipboard};
  }
  return {};
}

}  // namespace pv
