#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "expansion/PasteChord.h"
#include "expansion/TypedAfterMatch.h"
#include "platform/KeySynthesizer.h"
#include "platform/Pasteboard.h"

namespace pv {

class AbbreviationWatcher;

// Puts a note's rendered texts in place of the typed abbreviation: the
// texts go on the pasteboard as one item, Delete keystrokes remove the
// abbreviation, the chord of the application in front pastes, and the
// user's own pasteboard contents come back once the target has fetched the
// paste. Keys typed after the abbreviation go in again once the target has
// fetched the paste; a target that never fetches it gets the abbreviation
// typed back. The application delegate holds one; the copy flow and the
// variable form paste through it. Main thread only; the pauses block it.
class PasteOutput {
 public:
  // Between a key's down and up, and after the Delete keystrokes.
  static constexpr double kKeyPause = 0.002;
  static constexpr double kPauseAfterDeletes = 0.01;
  // Between one Delete keystroke and the next: LibreOffice takes Deletes
  // that come closer together as one.
  static constexpr double kPauseBetweenDeletes = 0.002;
  // The write-back waits for the target's fetch, within these bounds after
  // the chord: a target reads the pasteboard only when it handles the chord.
  // A target that has not fetched the paste by the ceiling never will: it
  // gets back what the paste deleted.
  static constexpr double kRestoreNoEarlierThan = 0.1;
  static constexpr double kRestoreNoLaterThan = 1.0;
  // One paste may fetch several types a few milliseconds apart (a page's
  // paste handler reads plain text and HTML, then the editor the HTML
  // again): the write-back waits until fetches have stopped this long. A
  // large type goes in chunks: the write-back waits for its last one, the
  // ceiling counting from each chunk as well as from the chord.
  static constexpr double kFetchesSettled = 0.05;
  // The user's contents are read with one deadline for the whole read;
  // past it the paste goes on without what was not read.
  static constexpr double kReadDeadline = 0.5;
  // Past this size in all, only the text and HTML of the user's contents
  // are kept.
  static constexpr size_t kSavedBytesCap = size_t{64} << 20;

  // The user's pasteboard contents before the expansion: every type.
  struct SavedContents {
    PasteboardContents clipboard;
    // PRIMARY's, when the paste offers the expansion there too.
    std::optional<PasteboardContents> primary;
  };

  // None of them is owned; all must outlive this.
  PasteOutput(Pasteboard& pasteboard, KeySynthesizer& keys, AbbreviationWatcher& watcher);
  // Writes back at once what a paste still keeps.
  ~PasteOutput();

  // Pastes when both texts are present, then clears them. The Delete count
  // is the watcher's pending count, or what the buffer takes when characters
  // were typed since the match. Until the target has fetched the paste
  // before and its reads have stopped, this one waits (at most until that
  // paste's write-back): a target that reads late must not get the next
  // note.
  void pasteFinalContent();
  // The same with the number of Delete keystrokes given, the abbreviation's
  // at its match; with the keys typed after that match, those are deleted
  // too and typed again after the note.
  void pasteFinalContent(int deleteCount,
                         const std::shared_ptr<TypedAfterMatch>& typedAfter = nullptr);

  void deleteTypedAbbreviationAndPaste(const SavedContents& saved);
  // Other programs' synthesised input waits meanwhile, so that the Deletes
  // and the chord reach the target as one run; so do the keys typed again,
  // later. Where keys typed after the match are deleted too, every other
  // program waits for the Deletes and the chord.
  void deleteTypedAbbreviationAndPaste(const SavedContents& saved, int deleteCount,
                                       const std::shared_ptr<TypedAfterMatch>& typedAfter = nullptr,
                                       const PasteChord& chord = {});
  // One key down and up with the flags, kKeyPause apart.
  void postKeyStroke(int64_t keyCode, uint64_t flags);

  // CLIPBOARD's contents, and PRIMARY's too when asked; within
  // kReadDeadline for both and kSavedBytesCap, saying in a log line what
  // could not be kept.
  SavedContents readPasteboard(bool primaryToo = false);
  // Clears the selection, then offers the contents as saved: the plain
  // text, the HTML (no byte-order mark added) and every other type, as
  // items in that order; nothing when there is nothing.
  void writePasteboard(const PasteboardContents& contents, Selection selection);
  void restorePasteboard(const SavedContents& saved);

  std::optional<std::string> finalPlainText;
  std::optional<std::string> finalHTMLText;

 private:
  struct PendingRestore;
  struct WaitingPaste {
    std::string plain;
    std::string html;
    // Below 0: the watcher's count when it goes.
    int deleteCount;
    std::shared_ptr<TypedAfterMatch> typedAfter;
  };
  bool previousPasteUnfetched() const;
  // The oldest waiting paste, once the one before was fetched or anyway.
  void pasteWaiting(bool evenUnfetched = false);

  int deleteCountFromWatcher() const;
  void paste(int deleteCount, const std::shared_ptr<TypedAfterMatch>& typedAfter);
  void pasteNow(const WaitingPaste& texts);
  // The chord of the window in front; Control-V when it cannot be told.
  static PasteChord chordOfFocusedWindow();
  void scheduleRestore(const SavedContents& saved, std::vector<KeyEvent> typeAgain,
                       std::vector<KeyEvent> typeBack, bool keysHeld);
  // Delete keystrokes, kPauseBetweenDeletes apart.
  void postDeletes(int count);
  // Each key down and up, its Shift and Caps Lock kept.
  void postKeys(const std::vector<KeyEvent>& keys);
  // What a write-back owes the target first: the keys after a fetched
  // paste, or what an unfetched one deleted.
  void typeWhatIsOwed(PendingRestore& restore);
  // The target has the paste: the keys typed after the match go in again,
  // then the session's keys held since the chord.
  void typeAfterFetch(PendingRestore& restore);
  // What a paste the target never fetched deleted, typed back before the
  // session's held keys (or, where none could be held, before the keys
  // typed since the chord, which go first and come again after).
  void typeBackWhatWasDeleted(PendingRestore& restore);

  Pasteboard& pasteboard_;
  KeySynthesizer& keys_;
  AbbreviationWatcher& watcher_;
  std::shared_ptr<PendingRestore> pending_;
  std::deque<WaitingPaste> waiting_;
};

}  // namespace pv
