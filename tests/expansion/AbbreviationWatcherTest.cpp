/*
 * Tests the abbreviation watcher against the real store through an in-memory keyboard tap. Each
 * test feeds key events, advancing a test clock before each one. It then checks which note ids the
 * watcher published through GlobalVariables::noteToCopy, together with the typed buffer and the
 * pending delete count. The table-driven tests reset the watcher's state between cases. The later
 * tests cover press and release order, the keys followed after a match, tap failures and the tap's
 * lifecycle.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "expansion/AbbreviationMatching.h"
#include "expansion/AbbreviationWatcher.h"
#include "expansion/Characters.h"
#include "expansion/DisplacingBuffer.h"
#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/state/GlobalVariables.h"
#include "model/text/Hangul.h"
#include "platform/memory/MemoryKeyboardTap.h"
#include "support/StoreTest.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One key-up, typed `delay` seconds after the previous one.
struct Key {
  KeyEvent event;
  // Seconds. The default stays well within the 5-second pause that the cases below show keeps the
  // buffer.
  double delay = 0.2;
};

Key key(const std::string& characters, uint64_t flags = 0, double delay = 0.2) {
  // Every letter key shares one code, 0x100 + 38; the cases tell letters apart only by their
  // characters.
  return {KeyEvent{0x100 + 38, flags, characters}, delay};
}
Key after(double delay, const std::string& characters) { return key(characters, 0, delay); }
// code() keeps the default 0.2-second delay.
Key code(int64_t keyCode, const std::string& characters = "") {
  return {KeyEvent{keyCode, 0, characters}};
}
const Key kReturn = code(keycode::kReturn, "\r");
const Key kEnter = code(keycode::kKeypadEnter, "\r");
const Key kSpace = code(keycode::kSpace, " ");
const Key kDelete = code(keycode::kDelete, "\b");

// One key per byte, so only ASCII text may go through letters(); other characters need key() with
// the whole character.
std::vector<Key> letters(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(key(std::string(1, c)));
  return keys;
}

// The watcher behind an in-memory tap, against the real store, with the
// notes it publishes collected.
class AbbreviationWatcherTest : public test::StoreTest {
 protected:
  // Signs in "user-1" and installs the tap. Every test reaches the tap through `taps.last`.
  void SetUp() override {
    StoreTest::SetUp();
    signIn("user-1");
    watcher.installEventTap();
    ASSERT_NE(taps.last, nullptr);
    // Only present values are collected, by note id.
    subscription = GlobalVariables::noteToCopy().subscribe([this](const std::optional<NoteV3>& n) {
      if (n) published.push_back(n->id);
    });
    published.clear();  // the current value of an earlier test
  }

  void TearDown() override {
    subscription.cancel();
    StoreTest::TearDown();
  }

  void addNote(const std::string& id, bool deleted = false) {
    NoteV3 note;
    note.id = id;
    note.title = "Note " + id;
    note.isDeleted = deleted;
    note.saveObject();
  }

  // An abbreviation of the note `"note-" + text`, stored with that note.
  void addAbbreviation(const std::string& text, const std::string& user = "user-1") {
    AbbrV3 abbr;
    abbr.noteID = "note-" + text;
    abbr.userID = user;
    abbr.text = text;
    // Stores the decomposed form next to the text; the Hangul cases match letter-by-letter typing
    // against it.
    abbr.decomposedText = decomposeHangul(text);
    abbr.saveObject();
    // Each abbreviation gets its own note, so a match can be published.
    addNote(abbr.noteID);
  }

  void type(const std::vector<Key>& keys) {
    for (const auto& k : keys) {
      // The clock moves before each key, so a key's delay is its gap after the previous key.
      clock.advance(k.delay);
      const KeyEvent* passedOn = taps.last->keyUp(k.event);
      // The tap must hand on the very object it received, not a copy or a replacement.
      ASSERT_EQ(passedOn, &k.event) << "the tap must pass every event on unchanged";
    }
  }

  MemoryKeyboardTapFactory taps;
  AbbreviationWatcher watcher{taps.factory()};
  Subscription subscription;
  std::vector<std::string> published;
};

// Each row stores its abbreviations, types its keys, and then gives the published ids, the buffer
// left behind and the pending delete count.
TEST_F(AbbreviationWatcherTest, KeySequences) {
  struct Case {
    const char* name;
    std::vector<std::string> stored;
    std::vector<Key> keys;
    std::vector<std::string> published;
    std::string buffer;
    // Characters the paste must delete after a match; 0 when nothing has matched since the reset.
    // It is not always the key count: six Hangul letters give 4.
    int pendingDeleteCount;
  };
  // Thirty characters. The cases below show this is how much of the typed text the buffer keeps.
  const std::string thirty = "abcdefghijabcdefghijabcdefghij";
  // Two traced rows. In "a prefix abbreviation fires first", ab matches on b and empties the
  // buffer, so c starts a new buffer "c" and the count stays 2 from ab. In "Delete removes the
  // last character", a, b, x then Delete leaves "ab", which does not match the stored "abc" until
  // c arrives, giving a count of 3. The pause limit is inclusive: 5.0 seconds keeps the buffer,
  // 5.01 clears it.
  const Case cases[] = {
      {"typed after a pause", {"ab"}, {after(60, "a"), key("b")}, {"note-ab"}, "", 2},
      {"capitals with Shift",
       {"ab"},
       {key("A", keyflag::kShift), key("B", keyflag::kShift)},
       {"note-ab"},
       "",
       2},
      {"capitals with Caps Lock",
       {"ab"},
       {key("A", keyflag::kCapsLock), key("B", keyflag::kCapsLock)},
       {"note-ab"},
       "",
       2},
      {"stored in capitals", {"AB"}, letters("ab"), {"note-AB"}, "", 2},
      {"Control clears", {"ab"}, {key("a"), key("\x02", keyflag::kControl), key("b")}, {}, "b", 0},
      {"Option clears", {"ab"}, {key("a"), key("b", keyflag::kOption)}, {}, "", 0},
      {"Command clears the count too",
       {"ab"},
       {key("a"), key("b"), key("z", keyflag::kCommand)},
       {"note-ab"},
       "",
       0},
      {"5.0 seconds keep the buffer", {"ab"}, {key("a"), after(5.0, "b")}, {"note-ab"}, "", 2},
      {"5.01 seconds clear it", {"ab"}, {key("a"), after(5.01, "b")}, {}, "b", 0},
      {"a clock set back keeps it", {"ab"}, {key("a"), after(-30, "b")}, {"note-ab"}, "", 2},
      {"Delete removes the last character",
       {"abc"},
       {key("a"), key("b"), key("x"), kDelete},
       {},
       "ab",
       0},
      {"then the abbreviation completes",
       {"abc"},
       {key("a"), key("b"), key("x"), kDelete, key("c")},
       {"note-abc"},
       "",
       3},
      {"Delete on nothing", {"ab"}, {kDelete, key("a"), key("b")}, {"note-ab"}, "", 2},
      {"the erase symbol acts as Delete",
       {"abc"},
       {key("a"), key("b"), key("x"), key("\u232B"), key("c")},
       {"note-abc"},
       "",
       3},
      {"Return clears", {"ab"}, {key("a"), kReturn, key("b")}, {}, "b", 0},
      {"keypad Enter clears", {"ab"}, {key("a"), kEnter, key("b")}, {}, "b", 0},
      {"Space clears", {"ab"}, {key("a"), kSpace, key("b")}, {}, "b", 0},
      {"Tab and Escape are ignored",
       {"ab"},
       {key("a"), key("\t"), key("\x1b"), key("b")},
       {"note-ab"},
       "",
       2},
      {"xab does not match ab", {"ab"}, letters("xab"), {}, "xab", 0},
      {"a prefix abbreviation fires first", {"ab", "abc"}, letters("abc"), {"note-ab"}, "c", 2},
      {"two characters in one key restart the buffer",
       {"ab"},
       {key("q"), key("ab")},
       {"note-ab"},
       "",
       2},
      {"31 characters keep the last 30", {}, letters("x" + thirty), {}, thirty, 0},
      {"so a 30-character abbreviation still matches",
       {thirty},
       letters("x" + thirty),
       {"note-" + thirty},
       "",
       30},
      {"and a 31-character one never does", {"x" + thirty}, letters("x" + thirty), {}, thirty, 0},
      {"another user's abbreviation", {}, letters("zz"), {}, "zz", 0},
      {"Hangul letter by letter, deleted as the input method composed it",
       {"한글"},
       {key("ㅎ"), key("ㅏ"), key("ㄴ"), key("ㄱ"), key("ㅡ"), key("ㄹ")},
       {"note-한글"},
       "",
       4},
      {"Delete removes a whole character",
       {"abc"},
       {key("a"), key("b"), key("e\u0301"), kDelete, key("c")},
       {"note-abc"},
       "",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty store, so abbreviations from earlier cases cannot match.
    test::emptyDatabase();
    for (const auto& text : c.stored) addAbbreviation(text);
    // An abbreviation that belongs to user-2 and has no note id; the "another user's abbreviation"
    // row types zz and expects nothing.
    AbbrV3 foreign;
    foreign.userID = "user-2";
    foreign.text = foreign.decomposedText = "zz";
    foreign.saveObject();
    // The watcher's state is reset by hand, because the previous case may have left characters or
    // a count.
    watcher.typedBuffer.clear();
    watcher.pendingDeleteCount = 0;
    // A minute's gap makes the case's first key come after a pause, whatever the previous case
    // did.
    clock.advance(60);
    published.clear();

    type(c.keys);
    EXPECT_EQ(published, c.published);
    EXPECT_EQ(watcher.typedBuffer, c.buffer);
    EXPECT_EQ(watcher.pendingDeleteCount, c.pendingDeleteCount);
  }
}

// The watcher asks the store only for the abbreviations whose folded text
// equals the buffer's; where lower-casing and case folding part ways, the
// outcome must still be that of the whole prefix query and the walk over it.
TEST_F(AbbreviationWatcherTest, LetterCaseCornersMatchAsTheWholePrefixQueryWould) {
  struct Case {
    std::vector<std::string> stored;
    std::string typed;
    std::string published;  // empty for none
  };
  const Case cases[] = {
      {{"\u0130"}, "\u0130", "note-\u0130"},  // İ lower-cases to i and a combining dot
      {{"i\u0307"}, "\u0130", ""},
      {{"\u0130"}, "i\u0307", ""},
      {{"\u03BF\u03C2"}, "\u039F\u03A3", "note-\u03BF\u03C2"},  // ΟΣ lower-cases to ος
      {{"\u03BF\u03C3"}, "\u039F\u03A3", ""},
      {{"\u039F\u03A3"}, "\u03BF\u03C3", ""},
      {{"\u039F\u03A3", "\u03BF\u03C2"}, "\u03BF\u03C2", "note-\u039F\u03A3"},
      {{"\u00DF"}, "\u1E9E", "note-\u00DF"},  // ẞ and ß
      {{"\u1E9E"}, "\u00DF", "note-\u1E9E"},
      {{"ss"}, "\u1E9E", ""},
      {{"\u212A"}, "k", "note-\u212A"},  // the Kelvin sign
      {{"\u00E9"}, "e\u0301", ""},
      {{"\uD55C"}, "\u314E\u314F\u3134", "note-\uD55C"},
  };
  // Each row first checks the expected outcome against the reference query, then checks that the
  // watcher publishes the same note.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    test::emptyDatabase();
    for (const auto& text : c.stored) addAbbreviation(text);
    // The reference: abbrsOfUser for the typed text, searched by findExactAbbreviation with the
    // typed text lower-cased after Hangul decomposition.
    std::optional<AbbrV3> expected = findExactAbbreviation(AbbrV3::abbrsOfUser("user-1", c.typed),
                                                           lowercased(decomposeHangul(c.typed)));
    EXPECT_EQ(expected ? expected->noteID : "", c.published);

    clock.advance(60);
    published.clear();
    // The text is passed in directly, without going through key events.
    watcher.handleTypedText(c.typed);
    EXPECT_EQ(published, c.published.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{c.published});
  }
}

// Traced: a at +1 moves lastKeyDate to start+1. Tab and a Control key at +2 and +3 leave it there;
// the Control key also empties the buffer. Delete and Space at +4 and +5 move it to start+5.
// Ignored keys do not count as typing, while Delete and Space do.
TEST_F(AbbreviationWatcherTest, LastKeyDateMovesWithHandledKeysOnly) {
  double start = clock.now();
  type({key("a", 0, 1)});
  EXPECT_EQ(watcher.lastKeyDate, start + 1);
  type({key("\t", 0, 1), key("b", keyflag::kControl, 1)});
  EXPECT_EQ(watcher.lastKeyDate, start + 1);
  EXPECT_EQ(watcher.typedBuffer, "");
  type({{kDelete.event, 1}, {kSpace.event, 1}});
  EXPECT_EQ(watcher.lastKeyDate, start + 5);
}

TEST_F(AbbreviationWatcherTest, SignedOutClearsAndMatchesNothing) {
  addAbbreviation("ab");
  type({key("a")});
  EXPECT_EQ(watcher.typedBuffer, "a");
  double last = watcher.lastKeyDate;
  // Without keychain items the user counts as signed out. Keys then empty the buffer, match
  // nothing and leave lastKeyDate unchanged.
  keychain.items.clear();
  type(letters("ab"));
  EXPECT_THAT(published, IsEmpty());
  EXPECT_EQ(watcher.typedBuffer, "");
  EXPECT_EQ(watcher.lastKeyDate, last);

  signIn("user-1");
  // A failing keychain read is treated like being signed out: the key is not kept.
  keychain.failReads = true;
  type({key("a")});
  EXPECT_EQ(watcher.typedBuffer, "");
  keychain.failReads = false;
  type(letters("ab"));
  EXPECT_THAT(published, ElementsAre("note-ab"));
}

// A note marked deleted is still published. Once the note row is gone, the match still empties the
// buffer and sets the count to 2, but nothing is published.
TEST_F(AbbreviationWatcherTest, DeletedNoteIsPublishedMissingNoteIsNot) {
  addAbbreviation("ab");
  addNote("note-ab", /*deleted=*/true);
  type(letters("ab"));
  EXPECT_THAT(published, ElementsAre("note-ab"));

  published.clear();
  NoteV3::fetchObject("note-ab")->deleteObject();
  type({after(10, "a"), key("b")});
  EXPECT_THAT(published, IsEmpty());
  EXPECT_EQ(watcher.typedBuffer, "");
  EXPECT_EQ(watcher.pendingDeleteCount, 2);
}

// "ab" and "AB" both match the typed ab; the published note must be the first that abbrsOfUser
// returns.
TEST_F(AbbreviationWatcherTest, EqualAbbreviationsTheFirstStoredWins) {
  addAbbreviation("ab");
  AbbrV3 second;
  second.noteID = "note-second";
  second.userID = "user-1";
  second.text = second.decomposedText = "AB";
  second.saveObject();
  addNote("note-second");
  type(letters("ab"));
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0], AbbrV3::abbrsOfUser("user-1", std::string("ab"))[0].noteID);
}

// A subscriber called during publication still sees the buffer "ab" and the count 2, so it can
// read what to delete before the watcher resets them.
TEST_F(AbbreviationWatcherTest, PublishesToTheSubscriberBeforeTheBufferClears) {
  addAbbreviation("ab");
  std::string bufferSeen = "unset";
  int countSeen = -1;
  auto inFlow = GlobalVariables::noteToCopy().subscribe([&](const std::optional<NoteV3>& n) {
    if (!n) return;
    bufferSeen = watcher.typedBuffer;
    countSeen = watcher.pendingDeleteCount;
  });
  type(letters("ab"));
  EXPECT_EQ(bufferSeen, "ab");
  EXPECT_EQ(countSeen, 2);
}

// Presses and releases as the session handles them, each key by its own code.
struct Stroke {
  bool down;
  char letter;
};

TEST_F(AbbreviationWatcherTest, FollowsTheKeysTypedAfterEachMatchUntilItsPaste) {
  addAbbreviation("ab");
  // Keys go straight to handleKeyUpEvent as explicit presses and releases, so presses and releases
  // can interleave.
  auto deliver = [&](const std::vector<Stroke>& strokes) {
    for (const Stroke& s : strokes) {
      clock.advance(0.01);
      // Space gets the real space code; any other character gets 0x100 plus the character.
      KeyEvent event{s.letter == ' ' ? keycode::kSpace : 0x100 + s.letter, 0,
                     std::string(1, s.letter)};
      const KeyEvent& passedOn =
          watcher.handleKeyUpEvent(s.down ? keyevent::kKeyDown : keyevent::kKeyUp, event, nullptr);
      ASSERT_EQ(&passedOn, &event);
    }
  };
  // Joins the characters of the keys that would be typed again after the match's paste.
  auto again = [](const std::shared_ptr<TypedAfterMatch>& typed) {
    std::string out;
    for (const auto& key : typed->keysToTypeAgain()) out += key.characters;
    return out;
  };

  // "b" still down when the space goes down: the space is already in the
  // target when the release of "b" completes the match.
  deliver({{true, 'a'}, {false, 'a'}, {true, 'b'}, {true, ' '}, {false, 'b'}, {false, ' '}});
  ASSERT_EQ(published.size(), 1u);
  std::shared_ptr<TypedAfterMatch> first = watcher.lastMatchTyping;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(again(first), " ");

  // A second match while the first waits: both follow what comes after them.
  deliver({{true, 'a'}, {false, 'a'}, {true, 'b'}, {false, 'b'}, {true, 'x'}, {false, 'x'}});
  ASSERT_EQ(published.size(), 2u);
  std::shared_ptr<TypedAfterMatch> second = watcher.lastMatchTyping;
  // first follows everything after its own match: the space, then a, b and x from the second
  // round, giving " abx". Its delete count is 2 for ab plus those 4, that is 6. second has only x,
  // so 2 + 1 = 3.
  EXPECT_EQ(again(first), " abx");
  EXPECT_EQ(again(second), "x");
  EXPECT_EQ(first->deleteCount(), 6);
  EXPECT_EQ(second->deleteCount(), 3);

  // The first's paste began: later keys are only the second's.
  first->stopFollowing();
  deliver({{true, 'y'}, {false, 'y'}});
  EXPECT_EQ(again(first), " abx");
  EXPECT_EQ(again(second), "xy");
}

// Control-N let go of Control first: N comes up without the modifier, and is
// a shortcut all the same, not a letter typed before the abbreviation.
TEST_F(AbbreviationWatcherTest, AShortcutsKeyReleasedAfterItsModifierIsStillAShortcut) {
  addAbbreviation("ab");
  auto stroke = [&](uint32_t type, char letter, uint64_t flags) {
    clock.advance(0.01);
    watcher.handleKeyUpEvent(type, KeyEvent{0x100 + letter, flags, std::string(1, letter)},
                             nullptr);
  };
  // With either release order, n must be treated as a shortcut and kept out of the buffer, so a
  // and b alone still match.
  for (bool controlFirst : {true, false}) {
    SCOPED_TRACE(controlFirst ? "Control let go first" : "N let go first");
    published.clear();
    stroke(keyevent::kKeyDown, 'n', keyflag::kControl);
    stroke(keyevent::kKeyUp, 'n', controlFirst ? 0 : keyflag::kControl);
    for (char letter : {'a', 'b'}) {
      stroke(keyevent::kKeyDown, letter, 0);
      stroke(keyevent::kKeyUp, letter, 0);
    }
    EXPECT_EQ(published.size(), 1u) << "the buffer holds " << watcher.typedBuffer;
  }
  // N typed plainly later is a letter again.
  stroke(keyevent::kKeyDown, 'n', 0);
  stroke(keyevent::kKeyUp, 'n', 0);
  EXPECT_EQ(watcher.typedBuffer, "n");
}

// A paste the target never takes types back what it deleted: the presses
// that typed the abbreviation, when it was typed straight.
TEST_F(AbbreviationWatcherTest, TheAbbreviationsOwnPressesGoWithItsMatch) {
  addAbbreviation("ab");
  auto deliver = [&](const std::string& keys) {
    for (char c : keys) {
      // The character '<' is delivered as the Delete key with no characters.
      KeyEvent event = c == '<'
                           ? KeyEvent{keycode::kDelete, 0, ""}
                           : KeyEvent{c == ' ' ? keycode::kSpace : 0x100 + c, 0, std::string(1, c)};
      // Each character is delivered as a press followed by a release.
      for (uint32_t type : {keyevent::kKeyDown, keyevent::kKeyUp}) {
        clock.advance(0.01);
        watcher.handleKeyUpEvent(type, event, nullptr);
      }
    }
  };
  auto back = [](const std::shared_ptr<TypedAfterMatch>& typed) {
    std::string out;
    for (const auto& key : typed->keysToTypeBack()) out += key.characters;
    return out;
  };

  // The space clears the buffer, so ab is typed straight after it and matches.
  deliver("xy ab");
  ASSERT_EQ(published.size(), 1u);
  std::shared_ptr<TypedAfterMatch> straight = watcher.lastMatchTyping;
  deliver("c");
  // The keys to type back are the match's own presses, a and b, followed by the c typed after
  // them.
  EXPECT_EQ(back(straight), "abc") << "its own presses, then what followed";

  // Corrected on the way: typing its presses back would not give it.
  deliver(" ax<b");
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(back(watcher.lastMatchTyping), "");
}

// Key codes 70000 and -1 are passed on but add nothing to the buffer, so it stays "a".
TEST_F(AbbreviationWatcherTest, KeyCodesOutsideTheKeyRangePassUntouched) {
  addAbbreviation("ab");
  type({key("a"), {KeyEvent{70000, 0, "b"}}, {KeyEvent{-1, 0, "b"}}});
  EXPECT_EQ(watcher.typedBuffer, "a");
}

TEST_F(AbbreviationWatcherTest, TapDisabledEventsEnableTheTapAgain) {
  type({key("a")});
  MemoryKeyboardTap* tap = taps.last;
  // A timeout disable is handled by enabling the tap again, without touching the buffer.
  tap->disableByTimeout();
  EXPECT_TRUE(tap->isEnabled());
  EXPECT_EQ(watcher.typedBuffer, "a");

  tap->setEnabled(false);
  KeyEvent none;
  // A disable by user input is handled the same way when the watcher is passed as user info.
  watcher.handleKeyUpEvent(keyevent::kTapDisabledByUserInput, none, &watcher);
  EXPECT_TRUE(tap->isEnabled());

  // Without a tap, or without the user info, nothing happens.
  AbbreviationWatcher bare(nullptr);
  EXPECT_EQ(&bare.handleKeyUpEvent(keyevent::kTapDisabledByTimeout, none, &bare), &none);
  tap->setEnabled(false);
  // Without user info there is no watcher to enable the tap with, so it stays disabled.
  watcher.handleKeyUpEvent(keyevent::kTapDisabledByTimeout, none, nullptr);
  EXPECT_FALSE(tap->isEnabled());
  // The trampoline with null user info returns the event as it was given.
  EXPECT_EQ(&eventTapTrampoline(nullptr, keyevent::kKeyUp, none, nullptr), &none);
}

TEST_F(AbbreviationWatcherTest, InstallAndRemoveTheTap) {
  MemoryKeyboardTap* tap = taps.last;
  EXPECT_TRUE(tap->isHooked());
  EXPECT_TRUE(tap->isEnabled());
  ASSERT_EQ(watcher.eventTap.get(), tap);

  watcher.removeEventTap();
  EXPECT_EQ(watcher.eventTap, nullptr);
  // A second removal with no tap must do nothing.
  watcher.removeEventTap();

  taps.failCreation = true;
  taps.failureKind = KeyboardTapError::Kind::missingExtension;
  ::testing::internal::CaptureStdout();
  watcher.installEventTap();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to create event tap\n");
  EXPECT_EQ(watcher.eventTap, nullptr);
  ASSERT_TRUE(watcher.eventTapError);
  EXPECT_EQ(watcher.eventTapError->kind, KeyboardTapError::Kind::missingExtension);

  taps.failCreation = false;
  watcher.installEventTap();
  EXPECT_NE(watcher.eventTap, nullptr);
  EXPECT_EQ(watcher.eventTapError, std::nullopt) << "a tap that came forgets the old cause";
}

// Constructed with 3 and the elements 1 and 2. Size, indexing and iteration all see the two
// elements, and streaming prints them as "[1, 2]".
TEST(DisplacingBuffer, ReadsAndDescribesItsStorage) {
  DisplacingBuffer<int> buffer{3, {1, 2}};
  EXPECT_EQ(buffer.size(), 2u);
  EXPECT_EQ(buffer[1], 2);
  EXPECT_EQ(std::vector<int>(buffer.begin(), buffer.end()), (std::vector<int>{1, 2}));
  std::ostringstream description;
  description << buffer;
  EXPECT_EQ(description.str(), "[1, 2]");
}

}  // namespace
}  // namespace pv
