#pragma once

#include <string_view>

namespace pv {

// The Delete keystrokes that remove typed text as the target shows it. Hangul
// letters reach us one key at a time but a Korean input method composes them
// into syllables in the target: a committed syllable goes with one Delete,
// while the syllable still in composition loses one typed key per Delete.
// Letters compose as the 2-set layout does; any other character commits the
// syllable before it and takes one Delete of its own.
int deleteKeystrokesForTyped(std::string_view typed);

}  // namespace pv
