#include "expansion/TypedAfterMatch.h"

#include "expansion/Characters.h"
#include "expansion/TypedDeleteCount.h"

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
    : matched_(std::move(matched)), matchDeletes_(matchDeletes) {}

void TypedAfterMatch::add(const KeyEvent& press) {
  if (!following_ || lost_) return;
  if (press.flags & keyflag::kChord) {
    lost_ = true;
  } else if (press.keyCode == keycode::kDelete) {
    if (text_.empty()) {
      lost_ = true;
    } else {
      text_ = droppingLastCharacter(text_);
    }
  } else if (press.keyCode == keycode::kSpace) {
    text_ += ' ';
  } else if (isPlainText(press.characters)) {
    text_ += press.characters;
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
  // Counted as one text: a Korean syllable may join letters of both.
  return deleteKeystrokesForTyped(matched_ + text_);
}

std::vector<KeyEvent> TypedAfterMatch::keysToTypeAgain() const {
  if (lost_) return {};
  return keys_;
}

}  // namespace pv
