#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "expansion/TypedDeleteCount.h"
#include "platform/KeyboardTap.h"

namespace pv {

// The keys the target took after a match, up to the paste that replaces the
// abbreviation. Typing goes on while the note renders, so those keys sit
// between the abbreviation and the cursor: the paste deletes them with the
// abbreviation and types them again after the note. A key a Delete cannot
// take back (a chord, Return, Tab, an arrow, a Delete reaching into the
// abbreviation) leaves the abbreviation's place unknown; that paste then
// deletes nothing and types nothing again.
class TypedAfterMatch {
 public:
  // More than this and the place counts as unknown: deleting and typing
  // them again would hold the session's input for too long.
  static constexpr size_t kMaximumKeys = 500;

  // `matched` is the abbreviation as typed, `matchDeletes` the Delete
  // keystrokes that remove it alone.
  TypedAfterMatch(std::string matched, int matchDeletes);

  // A key press the target took; nothing once no longer following.
  void add(const KeyEvent& press);
  // From now on keys go elsewhere (the form window) or the paste has begun.
  void stopFollowing() { following_ = false; }
  bool following() const { return following_; }

  bool placeKnown() const { return !lost_; }
  // The Delete keystrokes that remove the abbreviation and what followed it;
  // 0 when the place is unknown.
  int deleteCount() const;
  // The presses to type again after the note, in order; none when the place
  // is unknown.
  std::vector<KeyEvent> keysToTypeAgain() const;

  // The presses that typed the abbreviation itself, when they are known.
  void setMatchPresses(std::vector<KeyEvent> presses) { matchPresses_ = std::move(presses); }
  // The abbreviation's presses, then the keys to type again: what gives the
  // target back what the paste deleted, where it never took the paste. None
  // when the place or the abbreviation's presses are unknown.
  std::vector<KeyEvent> keysToTypeBack() const;

 private:
  int matchDeletes_;
  std::vector<KeyEvent> matchPresses_;
  std::vector<KeyEvent> keys_;
  // The abbreviation and what the keys left in the target after it.
  TypedText text_;
  // How many characters of it are the abbreviation's.
  size_t matchedCharacters_ = 0;
  bool following_ = true;
  bool lost_ = false;
};

}  // namespace pv
