#include "expansion/TypedAfterMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pv {
namespace {

KeyEvent press(const std::string& characters, uint64_t flags = 0) {
  return {0x100 + 38, flags, characters};
}
KeyEvent pressCode(int64_t code, const std::string& characters) { return {code, 0, characters}; }

std::string typedAgain(const TypedAfterMatch& typed) {
  std::string out;
  for (const auto& key : typed.keysToTypeAgain())
    out += key.keyCode == keycode::kDelete ? "<del>" : key.characters;
  return out;
}

struct Case {
  const char* name;
  std::string matched;
  std::vector<KeyEvent> after;
  int deletes;
  std::string again;  // "-" when the place is unknown
};

TEST(TypedAfterMatch, DeletesTheAbbreviationWithWhatFollowedAndTypesThatAgain) {
  const Case cases[] = {
      {"nothing after", "thx", {}, 3, ""},
      {"letters and a space", "thx", {press(" "), press("o"), press("K")}, 6, " oK"},
      {"space by its code", "thx", {pressCode(keycode::kSpace, " ")}, 4, " "},
      {"a Delete of a key that followed",
       "thx",
       {press("a"), pressCode(keycode::kDelete, "\b")},
       3,
       "a<del>"},
      {"a Delete reaching into the abbreviation",
       "thx",
       {pressCode(keycode::kDelete, "\b")},
       0,
       "-"},
      {"Return", "thx", {press("a"), pressCode(keycode::kReturn, "\r")}, 0, "-"},
      {"Tab", "thx", {press("\t")}, 0, "-"},
      {"an arrow gives no text", "thx", {press("")}, 0, "-"},
      {"a chord", "thx", {press("c", keyflag::kControl)}, 0, "-"},
      {"shifted letters are text", "thx", {press("A", keyflag::kShift)}, 4, "A"},
      // 하 + ㄴ: the syllable in composition takes the next consonant, so
      // the Deletes count syllables across both.
      {"Hangul joining the abbreviation's syllable", "ㅎㅏ", {press("ㄴ")}, 3, "ㄴ"},
      {"Hangul starting a syllable of its own", "ㅎㅏ", {press("ㄴ"), press("ㅏ")}, 3, "ㄴㅏ"},
      // A Delete takes a committed syllable whole, and one key of the
      // syllable in composition.
      {"a committed syllable goes with one Delete",
       "ab",
       {press("ㅎ"), press("ㅏ"), press(" "), pressCode(keycode::kDelete, "\b"),
        pressCode(keycode::kDelete, "\b")},
       2,
       "ㅎㅏ <del><del>"},
      {"the syllable in composition loses a key per Delete",
       "ab",
       {press("ㅎ"), press("ㅏ"), press("ㄴ"), press("ㄱ"), press("ㅡ"),
        pressCode(keycode::kDelete, "\b"), pressCode(keycode::kDelete, "\b")},
       3,
       "ㅎㅏㄴㄱㅡ<del><del>"},
      {"a Delete of the syllable in composition within the abbreviation's",
       "ㅎㅏ",
       {press("ㄴ"), pressCode(keycode::kDelete, "\b")},
       2,
       "ㄴ<del>"},
      {"a Delete of a syllable the abbreviation's letters began",
       "ㅎㅏ",
       {press("ㄴ"), press("ㄱ"), pressCode(keycode::kDelete, "\b"),
        pressCode(keycode::kDelete, "\b")},
       0,
       "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The abbreviation's own count as the watcher gives it.
    TypedAfterMatch typed(c.matched, deleteKeystrokesForTyped(c.matched));
    for (const auto& key : c.after) typed.add(key);
    EXPECT_EQ(typed.deleteCount(), c.deletes);
    EXPECT_EQ(typed.placeKnown(), c.again != "-");
    EXPECT_EQ(typedAgain(typed), c.again == "-" ? "" : c.again);
  }
}

TEST(TypedAfterMatch, KeysAfterItStopsFollowingChangeNothing) {
  TypedAfterMatch typed("thx", 3);
  typed.add(press("a"));
  typed.stopFollowing();
  typed.add(press("b"));
  typed.add(pressCode(keycode::kReturn, "\r"));
  EXPECT_TRUE(typed.placeKnown());
  EXPECT_EQ(typed.deleteCount(), 4);
  EXPECT_EQ(typedAgain(typed), "a");
}

TEST(TypedAfterMatch, TooManyKeysLeaveThePlaceUnknown) {
  TypedAfterMatch typed("thx", 3);
  for (size_t i = 0; i < TypedAfterMatch::kMaximumKeys; ++i) typed.add(press("a"));
  EXPECT_TRUE(typed.placeKnown());
  typed.add(press("a"));
  EXPECT_FALSE(typed.placeKnown());
  EXPECT_EQ(typed.deleteCount(), 0);
}

}  // namespace
}  // namespace pv
