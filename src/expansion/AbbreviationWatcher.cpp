/*
 * Matches typed text against the user's abbreviations from a keyboard tap's events.
 * installEventTap builds the tap through the factory, with eventTapTrampoline as its callback and
 * this object as user info. The trampoline passes each event to handleKeyUpEvent. Key downs record
 * shortcut presses and recent presses, and they feed every followed TypedAfterMatch. Key ups
 * become typed text that grows typedBuffer. On a whole match, the watcher records the Deletes
 * needed, starts following the keys typed after the match and publishes the abbreviation's note.
 */
#include "expansion/AbbreviationWatcher.h"

#include <algorithm>
#include <cstdio>

#include "expansion/AbbreviationMatching.h"
#include "expansion/Characters.h"
#include "expansion/TypedCharacters.h"
#include "expansion/TypedDeleteCount.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/signin/AuthManager.h"
#include "model/state/GlobalVariables.h"
#include "model/text/Hangul.h"
#include "platform/Services.h"

namespace pv {
namespace {

// Enough to reach back over a whole abbreviation from its completing key.
constexpr size_t kRecentPresses = AbbreviationWatcher::kMaximumTypedCharacters + 16;

// The presses ending with `last` that typed exactly the text, one character
// each; none when the text was typed any other way (a Delete among them).
std::vector<KeyEvent> pressesThatTyped(const std::string& text,
                                       std::vector<KeyEvent>::const_iterator first,
                                       std::vector<KeyEvent>::const_iterator last) {
  // Counts grapheme clusters. For "ab" (count 2), at least two presses must end at last, and the
  // copy takes the last two presses, last included.
  size_t count = graphemeClusters(text).size();
  if (count == 0 || static_cast<size_t>(last - first) + 1 < count) return {};
  std::vector<KeyEvent> presses(last + 1 - static_cast<std::ptrdiff_t>(count), last + 1);
  std::string typed;
  for (const KeyEvent& press : presses) {
    // A chord, or a press that typed zero or several clusters, means the text was not typed one
    // key per character, so no presses are returned.
    if (press.flags & keyflag::kChord || graphemeClusters(press.characters).size() != 1) return {};
    typed += press.characters;
  }
  if (typed != text) return {};
  return presses;
}

}  // namespace

AbbreviationWatcher::AbbreviationWatcher(KeyboardTapFactory makeTap)
    : makeTap_(std::move(makeTap)) {}

AbbreviationWatcher::~AbbreviationWatcher() = default;

void AbbreviationWatcher::installEventTap() {
  // Without a factory, a noDisplay error is recorded just as a failed tap would be.
  KeyboardTapResult tap = makeTap_ ? makeTap_(eventTapTrampoline, this)
                                   : KeyboardTapResult(KeyboardTapError{
                                         KeyboardTapError::Kind::noDisplay, "no tap factory"});
  if (!tap) {
    eventTapError = tap.error();
    std::puts("Failed to create event tap");
    std::fflush(stdout);
    return;
  }
  // Clearing the old error on success keeps a former failure from being reported after a retry.
  eventTapError.reset();
  eventTap = std::move(tap.value());
  eventTap->addToMainLoop();
  eventTap->setEnabled(true);
}

void AbbreviationWatcher::removeEventTap() {
  if (!eventTap) return;
  // The tap is disabled, then removed from the main loop, and only then destroyed.
  eventTap->setEnabled(false);
  eventTap->removeFromMainLoop();
  eventTap.reset();
}

const KeyEvent& AbbreviationWatcher::handleKeyUpEvent(uint32_t type, const KeyEvent& event,
                                                      void* userInfo) {
  // After a disable event of either kind, the tap is turned back on at once. This relies on the
  // user info being this watcher.
  if (type == keyevent::kTapDisabledByTimeout || type == keyevent::kTapDisabledByUserInput) {
    auto* owner = static_cast<AbbreviationWatcher*>(userInfo);
    if (owner && owner->eventTap) owner->eventTap->setEnabled(true);
    return event;
  }
  if (type == keyevent::kKeyDown) {
    handleKeyDown(event);
    return event;
  }
  if (type != keyevent::kKeyUp) return event;
  // release_ points at the event only during this call. The Done guard resets it on every return,
  // so startFollowing never sees a stale release.
  release_ = &event;
  struct Done {
    const KeyEvent*& release;
    ~Done() { release = nullptr; }
  } done{release_};

  // A shortcut's key is let go of after its modifier as often as before.
  bool pressedAsShortcut = shortcutPresses_.erase(event.keyCode) > 0;
  // A chord, or the release of a key pressed as a shortcut, clears both the buffer and the pending
  // deletes, so no abbreviation spans a shortcut.
  if (event.flags & keyflag::kChord || pressedAsShortcut) {
    typedBuffer.clear();
    pendingDeleteCount = 0;
    return event;
  }

  // Key codes outside 0 to 0xFFFF pass through without being read.
  if (event.keyCode < 0 || event.keyCode > 0xFFFF) return event;
  switch (event.keyCode) {
    case keycode::kReturn:
    case keycode::kKeypadEnter:
      handleTypedText("\n");
      return event;
    case keycode::kSpace:
      handleTypedText(" ");
      return event;
    case keycode::kDelete:
      handleTypedText(kEraseSymbol);
      return event;
  }

  // Only abbreviation characters are kept; a key that typed none of them changes nothing.
  std::string kept;
  for (const auto& character : typedCharacters(event)) {
    if (isAbbreviationCharacter(character)) kept += character;
  }
  if (!kept.empty()) handleTypedText(kept);
  return event;
}

void AbbreviationWatcher::handleTypedText(const std::string& text) {
  // While signed out nothing can match, and the buffer is emptied so nothing carries over into a
  // later sign-in.
  std::optional<std::string> userID = AuthManager::shared().value(AuthManager::kUID);
  if (!userID) {
    typedBuffer.clear();
    return;
  }

  double now = services::clock().now();
  // A pause longer than kResetInterval starts a fresh buffer. The time is recorded for Delete and
  // whitespace too.
  if (now - lastKeyDate > kResetInterval) typedBuffer.clear();
  lastKeyDate = now;

  if (text == kEraseSymbol) {
    // Delete drops exactly one character from the buffer.
    if (!typedBuffer.empty()) typedBuffer = droppingLastCharacter(typedBuffer);
    return;
  }
  if (text == "\n" || text == " ") {
    typedBuffer.clear();
    return;
  }

  std::vector<std::string> characters = graphemeClusters(text);
  // Several characters from one key start a new buffer of their own instead of being appended.
  if (characters.size() > 1) typedBuffer.clear();
  for (const auto& character : characters) {
    if (!trimmingWhitespaceAndNewlines(character).empty()) typedBuffer += character;
  }
  // Only the last kMaximumTypedCharacters characters are kept: with a limit of 3, "xxabc" becomes
  // "abc".
  typedBuffer = lastCharacters(typedBuffer, kMaximumTypedCharacters);

  // The cheap SQL narrowing runs first; the exact key comparison runs only on its candidates.
  std::vector<AbbrV3> candidates = wholeAbbreviationCandidates(*userID, typedBuffer);
  if (candidates.empty()) return;
  std::string key = lowercased(decomposeHangul(typedBuffer));
  std::optional<AbbrV3> match = findExactAbbreviation(candidates, key);
  if (!match) return;

  // The delete count and the TypedAfterMatch must be set before startFollowing, which reads
  // lastMatchTyping.
  pendingDeleteCount = deleteKeystrokesForTyped(typedBuffer);
  lastMatchTyping = std::make_shared<TypedAfterMatch>(typedBuffer, pendingDeleteCount);
  startFollowing(release_, typedBuffer);
  // The note's deleted flag is not looked at: a matching abbreviation wins.
  if (std::optional<NoteV3> note = NoteV3::fetchObject(match->noteID)) {
    GlobalVariables::noteToCopy().publish(std::move(note));
  }
  // Clearing the buffer after a match keeps the same text from matching again on the next key.
  typedBuffer.clear();
}

void AbbreviationWatcher::handleKeyDown(const KeyEvent& event) {
  // A chorded key down is remembered, so its release counts as a shortcut even when the modifier
  // was let go first.
  if (event.flags & keyflag::kChord) {
    shortcutPresses_.insert(event.keyCode);
  } else {
    shortcutPresses_.erase(event.keyCode);
  }
  recentPresses_.push_back(event);
  // recentPresses_ holds at most kRecentPresses entries, and the oldest is dropped first.
  if (recentPresses_.size() > kRecentPresses) recentPresses_.erase(recentPresses_.begin());
  // Followers that have expired or stopped following are dropped here; each live one receives the
  // press.
  std::erase_if(following_, [&](const std::weak_ptr<TypedAfterMatch>& weak) {
    auto typing = weak.lock();
    if (!typing || !typing->following()) return true;
    typing->add(event);
    return false;
  });
}

void AbbreviationWatcher::startFollowing(const KeyEvent* completingRelease,
                                         const std::string& matched) {
  // Keys pressed after the completing key went down are already in the
  // target, after the abbreviation.
  auto pressed = recentPresses_.rend();
  // The completing press is the latest recorded press with the released key's code. Without a
  // release, no presses are tied to the match.
  if (completingRelease) {
    pressed = std::find_if(
        recentPresses_.rbegin(), recentPresses_.rend(),
        [&](const KeyEvent& press) { return press.keyCode == completingRelease->keyCode; });
  }
  if (pressed != recentPresses_.rend()) {
    auto completing = std::prev(pressed.base());
    // The presses that typed the match end at the completing press. If they were not one key per
    // character, an empty list is set.
    lastMatchTyping->setMatchPresses(
        pressesThatTyped(matched, std::vector<KeyEvent>::const_iterator(recentPresses_.begin()),
                         std::vector<KeyEvent>::const_iterator(completing)));
    // Presses after the completing one already reached the target after the abbreviation, so the
    // follower receives them now.
    for (auto later = pressed.base(); later != recentPresses_.end(); ++later)
      lastMatchTyping->add(*later);
  }
  // following_ holds weak pointers, so this follower lives only as long as lastMatchTyping keeps
  // it.
  following_.push_back(lastMatchTyping);
}

std::shared_ptr<TypedAfterMatch> AbbreviationWatcher::followTyping() {
  // A follower with no matched text and no deletes. The caller's shared pointer is what keeps it
  // followed, since the list holds it only weakly.
  auto typing = std::make_shared<TypedAfterMatch>("", 0);
  following_.push_back(typing);
  return typing;
}

void AbbreviationWatcher::deliverPendingKeys() {
  // Without a tap there is nothing to deliver.
  if (eventTap) eventTap->deliverPendingEvents();
}

const KeyEvent& eventTapTrampoline(KeyboardTap*, uint32_t type, const KeyEvent& event,
                                   void* userInfo) {
  auto* watcher = static_cast<AbbreviationWatcher*>(userInfo);
  // Null user info passes the event on unchanged.
  if (!watcher) return event;
  return watcher->handleKeyUpEvent(type, event, userInfo);
}

}  // namespace pv
