#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pv {

// MIME types the program reads and writes.
namespace pasteboardtype {
inline constexpr const char* kHTML = "text/html";
inline constexpr const char* kString = "text/plain";
// Clipboard histories (Klipper and others) leave out an offer holding this
// type with kSecret, the way password managers mark theirs.
inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";
inline constexpr const char* kSecret = "secret";
}  // namespace pasteboardtype

// X11 has two selections a paste reads from: CLIPBOARD (the paste chord) and
// PRIMARY (xterm's Shift-Insert, the middle button).
enum class Selection { clipboard, primary };

// One item: its types in order, each with its bytes.
struct PasteboardItem {
  std::vector<std::pair<std::string, std::string>> entries;
};

// Everything one owner offered, read at once.
struct PasteboardContents {
  // Each type, in the owner's order, with its bytes; text/plain holds
  // UTF-8 whichever text target the owner offered it as.
  std::vector<std::pair<std::string, std::string>> entries;
  // False when the deadline passed first: entries hold what came before.
  bool complete = true;
  // Types left unread because together they passed the size cap.
  std::vector<std::string> dropped;

  const std::string* find(const std::string& type) const {
    for (const auto& [entryType, bytes] : entries) {
      if (entryType == type) return &bytes;
    }
    return nullptr;
  }
};

// A read of the user's contents: with one deadline for the whole read, and
// a cap past which only text/plain and text/html are kept.
struct PasteboardReadLimits {
  std::chrono::milliseconds deadline{800};
  size_t byteCap = size_t{64} << 20;
};

// One fetch of a type of the current offer by another program.
struct PasteboardFetch {
  enum class Stage {
    // Taken in one piece.
    whole,
    // A large type, going in chunks (INCR): more reports follow.
    started,
    // The requestor took one more chunk.
    chunk,
    // It took the last chunk, or gave up.
    ended,
  };

  Selection selection = Selection::clipboard;
  std::string type;
  // The requestor belongs to the application of the focused window (its
  // client, or another connection of its process): the target of a paste,
  // not a clipboard manager. True when the focus cannot be told.
  bool byFocusedApplication = true;
  Stage stage = Stage::whole;

  // The requestor has all it will take.
  bool ended() const { return stage == Stage::whole || stage == Stage::ended; }
};

// The general pasteboard. X11 has one CLIPBOARD selection, so several items
// are merged into one offer, the first item winning per type. Every call
// without a selection means CLIPBOARD.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;

  virtual void clearContents(Selection selection) = 0;
  // Replaces what is offered; an empty list offers nothing.
  virtual void writeItems(const std::vector<PasteboardItem>& items, Selection selection) = 0;
  // Everything the owner offers, whoever owns it; empty when nobody does.
  virtual PasteboardContents readContents(Selection selection,
                                          const PasteboardReadLimits& limits) = 0;
  // Runs on the main thread each time another program fetches a type of
  // the current offers (a paste; one paste may fetch several types). Each
  // selection's next clearContents or writeItems drops it there, as does
  // its offer taken over by another program; a transfer under way still
  // reports its end.
  virtual void setFetchedHandler(std::function<void(const PasteboardFetch&)> handler) = 0;

  void clearContents() { clearContents(Selection::clipboard); }
  void writeItems(const std::vector<PasteboardItem>& items) {
    writeItems(items, Selection::clipboard);
  }
  // The bytes the clipboard offers for the type, or none: also when the
  // owner could not deliver them or offered them empty.
  std::optional<std::string> data(const std::string& type) {
    PasteboardContents contents = readContents(Selection::clipboard, {});
    const std::string* bytes = contents.find(type);
    if (!bytes || bytes->empty()) return std::nullopt;
    return *bytes;
  }
};

}  // namespace pv
