#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "expansion/TypedAfterMatch.h"
#include "platform/KeyboardTap.h"

namespace pv {

// Watches the session's key-ups for the signed-in user's abbreviations: keeps
// what was typed since the last reset and, when the whole of it equals an
// abbreviation, publishes that abbreviation's note as the note to copy. It
// owns the keyboard tap that feeds it. The application delegate holds one
// and forwards its tap and buffer operations here. Main thread only.
class AbbreviationWatcher {
 public:
  static constexpr size_t kMaximumTypedCharacters = 30;
  static constexpr double kResetInterval = 5.0;
  // When nothing was typed yet: long before any key.
  static constexpr double kDistantPast = -62135596800.0;
  static constexpr const char* kEraseSymbol = "\u232B";

  explicit AbbreviationWatcher(KeyboardTapFactory makeTap);
  ~AbbreviationWatcher();

  // Creates the tap, hooks it into the main loop and enables it; prints
  // "Failed to create event tap" when there is none to be had, and keeps why.
  void installEventTap();
  // Disables the tap and takes it off the main loop; nothing without one.
  void removeEventTap();

  // Every delivered event; gives it back unchanged. `userInfo` is the
  // watcher that created the tap, or null. Presses go to the keys followed
  // after matches; releases drive the matching.
  const KeyEvent& handleKeyUpEvent(uint32_t type, const KeyEvent& event, void* userInfo);
  // One key's text: a character or several, or one of the fixed tokens.
  void handleTypedText(const std::string& text);
  // Has the tap deliver what the session already handled, so that the keys
  // followed after matches are complete up to now.
  void deliverPendingKeys();
  // Follows the keys typed from now on, until the follower is told to stop
  // or goes.
  std::shared_ptr<TypedAfterMatch> followTyping();

  // The characters typed since the last reset, at most 30.
  std::string typedBuffer;
  // Seconds since 1970 of the last handled key.
  double lastKeyDate = kDistantPast;
  // Delete keystrokes that remove the last match as the target shows it.
  int pendingDeleteCount = 0;
  // The keys typed after the last match, followed until its paste.
  std::shared_ptr<TypedAfterMatch> lastMatchTyping;
  std::unique_ptr<KeyboardTap> eventTap;
  // Why the last installEventTap() got no tap; none after one that did.
  std::optional<KeyboardTapError> eventTapError;

 private:
  void handleKeyDown(const KeyEvent& event);
  // Follows the keys typed after the last match, starting with those pressed
  // after the key whose release completed it, when there is one; the presses
  // that typed the match go with it where they are known.
  void startFollowing(const KeyEvent* completingRelease, const std::string& matched);

  KeyboardTapFactory makeTap_;
  // Recent presses, oldest first; a few suffice to reach the completing one.
  std::vector<KeyEvent> recentPresses_;
  // The matches whose paste has not begun.
  std::vector<std::weak_ptr<TypedAfterMatch>> following_;
  // The key-up being handled, for the match it may complete.
  const KeyEvent* release_ = nullptr;
  // Keys down since a press with Control, Option or Command.
  std::set<int64_t> shortcutPresses_;
};

// The callback handed to the tap: forwards to the watcher in `userInfo`.
const KeyEvent& eventTapTrampoline(KeyboardTap* proxy, uint32_t type, const KeyEvent& event,
                                   void* userInfo);

}  // namespace pv
