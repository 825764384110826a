#include "expansion/TypedAfterMatch.h"

#include "expansion/Characters.h"

namespace pv {
namespace {

// Text a Delete takes back one character at a time: no control characters
// (Tab, Return, Escape give those).
bool isPlainText(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

TypedAfterMatch::TypedAfterMatch(std::string matched, int matchDeletes)
    : matchDeletes_(matchDeletes) {
  // As one text: a Korean syllable may join letters of both.
  std::vector<std::string> characters = graphemeClusters(matched);
  for (const std::string& character : characters) text_.type(character);
  matchedCharacters_ = characters.size();
}

void TypedAfterMatch::add(const KeyEvent& press) {
  if (!following_ || lost_) return;
  if (press.flags & keyflag::kChord) {
    lost_ = true;
  } else if (press.keyCode == keycode::kDelete) {
    // A Delete that takes back a key of the abbreviation reaches into it.
    std::optional<size_t> erased = text_.erase();
    if (!erased || *erased < matchedCharacters_) lost_ = true;
  } else if (press.keyCode == keycode::kSpace) {
    text_.type(" ");
  } else if (isPlainText(press.characters)) {
    for (const std::string& character : graphemeClusters(press.characters)) text_.type(character);
  } else {
    lost_ = true;
  }
  if (lost_) return;
  keys_.push_back(press);
  if (keys_.size() > kMaximumKeys) lost_ = true;
}

int TypedAfterMatch::deleteCount() const {
  if (lost_) return 0;
  if (keys_.empty()) return matchDeletes_;
  return text_.deleteCount();
}

std::vector<KeyEvent> TypedAfterMatch::keysToTypeAgain() const {
  if (lost_) return {};
  return keys_;
}

std::vector<KeyEvent> TypedAfterMatch::keysToTypeBack() const {
  if (lost_ || (matchPresses_.empty() && matchedCharacters_ > 0)) return {};
  std::vector<KeyEvent> keys = matchPresses_;
  keys.insert(keys.end(), keys_.begin(), keys_.end());
  return keys;
}

}  // namespace pv
