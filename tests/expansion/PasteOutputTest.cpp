#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/PasteOutput.h"
#include "platform/KeyboardTap.h"
#include "platform/Services.h"
#include "platform/memory/ManualMainQueue.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "platform/memory/RecordingKeySynthesizer.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Entries = std::vector<std::pair<std::string, std::string>>;
using std::chrono::duration;

const std::string kBOM = "\xEF\xBB\xBF";
const std::string kImageStyle = "max-width: 100%; height: auto; display: block;";

// A key as posted, without its time.
struct Key {
  int64_t code;
  uint64_t flags;
  bool down;
  bool operator==(const Key&) const = default;
};
void PrintTo(const Key& key, std::ostream* out) {
  *out << "{" << key.code << ", 0x" << std::hex << key.flags << std::dec
       << (key.down ? ", down}" : ", up}");
}

std::vector<Key> keystroke(int64_t code, uint64_t flags) {
  return {{code, flags, true}, {code, flags, false}};
}
const std::vector<Key> kCommandV = keystroke(keycode::kV, keyflag::kCommand);

std::vector<Key> deletesThenPaste(int count) {
  std::vector<Key> keys;
  for (int i = 0; i < count; ++i) {
    for (const Key& key : keystroke(keycode::kDelete, 0)) keys.push_back(key);
  }
  keys.insert(keys.end(), kCommandV.begin(), kCommandV.end());
  return keys;
}

double seconds(std::chrono::steady_clock::duration d) { return duration<double>(d).count(); }

// The paste against an in-memory pasteboard, a recording synthesiser and a
// main queue whose time the test moves.
class PasteOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { services::setMainQueue(&queue); }
  void TearDown() override { services::setMainQueue(nullptr); }

  void userCopied(Entries plainAndHTML) {
    std::vector<PasteboardItem> items;
    for (auto& entry : plainAndHTML) items.push_back({{entry}});
    pasteboard.offerFromOtherProgram(items);
  }
  void renderedTexts(std::string html, std::string plain) {
    output.finalHTMLText = std::move(html);
    output.finalPlainText = std::move(plain);
  }
  // The target fetched the paste, and its reads have stopped.
  void fetched() {
    pasteboard.simulateFetch(pasteboardtype::kHTML);
    queue.advance(PasteOutput::kFetchesSettled);
  }
  std::vector<Key> keys() const {
    std::vector<Key> out;
    for (const auto& p : synthesizer.posted) out.push_back({p.keyCode, p.flags, p.down});
    return out;
  }
  std::vector<Entries> offered() const {
    std::vector<Entries> out;
    for (const auto& item : pasteboard.items) out.push_back(item.entries);
    return out;
  }

  ManualMainQueue queue;
  MemoryPasteboard pasteboard;
  RecordingKeySynthesizer synthesizer;
  AbbreviationWatcher watcher{nullptr};
  PasteOutput output{pasteboard, synthesizer, watcher};
};

TEST_F(PasteOutputTest, PastesTheExpansionAndWritesTheUsersContentsBack) {
  userCopied({{"text/plain", "mine"}, {"text/html", "<i>mine</i>"}});
  renderedTexts("<p>Hi <img src=https://a></p>", "Hi");
  watcher.pendingDeleteCount = 3;
  std::vector<std::vector<Entries>> offeredAtEachKey;
  synthesizer.onPost = [&](const auto&) { offeredAtEachKey.push_back(offered()); };

  output.pasteFinalContent();

  const Entries expansion = {
      {"text/html", kBOM + "<p>Hi <img src=https://a style=\"" + kImageStyle + "\"></p>"},
      {"text/plain", "Hi"},
      {"x-kde-passwordManagerHint", "secret"}};
  EXPECT_EQ(keys(), deletesThenPaste(3));
  // The expansion is one item, on the pasteboard before the first key.
  ASSERT_EQ(offeredAtEachKey.size(), 8u);
  for (const auto& atKey : offeredAtEachKey) EXPECT_EQ(atKey, std::vector<Entries>{expansion});
  EXPECT_EQ(watcher.pendingDeleteCount, 0);
  EXPECT_FALSE(output.finalPlainText);
  EXPECT_FALSE(output.finalHTMLText);

  // Down and up 2 ms apart, one Delete 2 ms after the last, 10 ms after the
  // last Delete before the chord.
  const auto& posted = synthesizer.posted;
  for (size_t i = 0; i < posted.size(); i += 2) {
    EXPECT_GE(seconds(posted[i + 1].at - posted[i].at), PasteOutput::kKeyPause) << i;
  }
  for (size_t i = 2; i < 6; i += 2) {
    EXPECT_GE(seconds(posted[i].at - posted[i - 1].at), PasteOutput::kPauseBetweenDeletes) << i;
  }
  EXPECT_GE(seconds(posted[6].at - posted[5].at), PasteOutput::kPauseAfterDeletes);
  // Stopped only while the keys typed after the match are counted.
  ASSERT_EQ(synthesizer.stops.size(), 2u);
  EXPECT_EQ(synthesizer.stops[1].postedBefore, 0u) << "nobody else waits across the pauses";

  // The target fetches at once, but the write-back waits for 0.1 s.
  EXPECT_TRUE(pasteboard.simulateFetch("text/html"));
  queue.advance(0.099);
  EXPECT_EQ(offered(), std::vector<Entries>{expansion});
  queue.advance(0.001);
  EXPECT_EQ(offered(),
            (std::vector<Entries>{{{"text/plain", "mine"}}, {{"text/html", "<i>mine</i>"}}}));
  queue.advance(2);
  EXPECT_EQ(pasteboard.writes.size(), 2u) << "written back once";
}

struct DeleteCase {
  const char* name;
  int pendingDeleteCount;
  std::string typedBuffer;
  int explicitCount;  // -1: the watcher's rule
  int deletes;
};

class PasteOutputDeleteCountTest : public PasteOutputTest,
                                   public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(PasteOutputDeleteCountTest, SendsThatManyDeletesThenTheChord) {
  const DeleteCase& c = GetParam();
  watcher.pendingDeleteCount = c.pendingDeleteCount;
  watcher.typedBuffer = c.typedBuffer;
  renderedTexts("<p>x</p>", "x");
  if (c.explicitCount < 0) {
    output.pasteFinalContent();
  } else {
    output.pasteFinalContent(c.explicitCount);
  }
  EXPECT_EQ(keys(), deletesThenPaste(c.deletes));
  if (c.deletes > 0) {
    EXPECT_EQ(watcher.typedBuffer, "");
    EXPECT_EQ(watcher.pendingDeleteCount, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PasteOutputDeleteCountTest,
                         ::testing::Values(DeleteCase{"PendingCountWithEmptyBuffer", 6, "", -1, 6},
                                           DeleteCase{"NothingPending", 0, "", -1, 0},
                                           // Typed since the match: the buffer's characters count.
                                           DeleteCase{"BufferTypedSinceTheMatch", 3, "ab", -1, 2},
                                           DeleteCase{"BufferCountsCharactersNotBytes", 0, "한글",
                                                      -1, 2},
                                           DeleteCase{"ExplicitCountWins", 3, "typed", 6, 6},
                                           DeleteCase{"ExplicitZero", 3, "", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys typed while the note rendered sit between the abbreviation and the
// cursor: they go with it and come back after the note, once the target's
// reads of it have stopped (a target that reads the clipboard in round trips
// of its own after the chord would take them first).
TEST_F(PasteOutputTest, KeysTypedAfterTheMatchAreDeletedWithItAndTypedAgainOnceFetched) {
  auto typed = std::make_shared<TypedAfterMatch>("thx", 3);
  typed->add({keycode::kSpace, 0, " "});
  typed->add({0x100 + 38, keyflag::kShift, "A"});
  watcher.typedBuffer = "A";
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent(3, typed);

  EXPECT_EQ(keys(), deletesThenPaste(5));
  ASSERT_EQ(synthesizer.holds.size(), 2u);
  EXPECT_EQ(synthesizer.holds[1].postedBefore, synthesizer.posted.size())
      << "other programs' keys wait while ours go in";
  // The session's keys from the chord on wait for the target to have the
  // paste; taken before other input runs again.
  ASSERT_EQ(synthesizer.sessionHolds.size(), 1u);
  EXPECT_EQ(synthesizer.sessionHolds[0].postedBefore, synthesizer.posted.size());
  EXPECT_TRUE(synthesizer.sessionHolds[0].heldOtherInput);
  // A typist typing on that fast waits for the Deletes, or it would outrun
  // them.
  ASSERT_EQ(synthesizer.stops.size(), 2u);
  EXPECT_EQ(synthesizer.stops[0].postedBefore, 0u);
  EXPECT_EQ(synthesizer.stops[1].postedBefore, synthesizer.posted.size());
  EXPECT_FALSE(typed->following()) << "keys after the paste began are not this match's";
  // What was typed again still stands before the cursor.
  EXPECT_EQ(watcher.typedBuffer, "A");
  EXPECT_EQ(watcher.pendingDeleteCount, 0);

  // A clipboard manager's read is not the target's.
  EXPECT_TRUE(pasteboard.simulateFetch("text/plain", false));
  queue.runPending();
  EXPECT_EQ(keys(), deletesThenPaste(5));
  EXPECT_TRUE(pasteboard.simulateFetch("text/html"));
  queue.runPending();
  EXPECT_EQ(keys(), deletesThenPaste(5)) << "not while the target may read on";
  queue.advance(PasteOutput::kFetchesSettled);
  std::vector<Key> expected = deletesThenPaste(5);
  for (const Key& key : keystroke(keycode::kSpace, 0)) expected.push_back(key);
  for (const Key& key : keystroke(0x100 + 38, keyflag::kShift)) expected.push_back(key);
  EXPECT_EQ(keys(), expected);
  ASSERT_EQ(synthesizer.holds.size(), 4u);
  EXPECT_EQ(synthesizer.holds[2].postedBefore, deletesThenPaste(5).size());
  EXPECT_EQ(synthesizer.holds[3].postedBefore, synthesizer.posted.size());
  // Released before the keys typed again, which the held ones follow.
  ASSERT_EQ(synthesizer.sessionHolds.size(), 2u);
  EXPECT_FALSE(synthesizer.sessionHolds[1].held);
  EXPECT_EQ(synthesizer.sessionHolds[1].postedBefore, deletesThenPaste(5).size());
  EXPECT_TRUE(synthesizer.sessionHolds[1].heldOtherInput);
  // Once only, however many types the target reads.
  EXPECT_TRUE(pasteboard.simulateFetch("text/plain"));
  queue.advance(1);
  EXPECT_EQ(keys(), expected);

  // A chord after the match: the abbreviation's place is unknown, so
  // nothing is deleted and nothing typed again.
  synthesizer.posted.clear();
  auto chorded = std::make_shared<TypedAfterMatch>("thx", 3);
  chorded->add({0x100 + 38, keyflag::kControl, "s"});
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent(3, chorded);
  fetched();
  EXPECT_EQ(keys(), kCommandV);

  // Nothing typed after the match: the count given.
  queue.advance(1);
  synthesizer.posted.clear();
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent(3, std::make_shared<TypedAfterMatch>("thx", 3));
  fetched();
  EXPECT_EQ(keys(), deletesThenPaste(3));
}

// An application that does not paste on its chord (or not at all) never
// fetches: what the paste deleted is typed back at the ceiling, after the
// keys typed since the chord, which go and come again after it.
TEST_F(PasteOutputTest, ATargetThatNeverFetchesGetsWhatThePasteDeletedTypedBack) {
  const KeyEvent t{0x100 + 28, 0, "t"}, h{0x100 + 43, 0, "h"}, x{0x100 + 53, 0, "x"};
  const KeyEvent space{keycode::kSpace, 0, " "}, o{0x100 + 32, 0, "o"};
  auto matched = [&] {
    auto typing = std::make_shared<TypedAfterMatch>("thx", 3);
    typing->setMatchPresses({t, h, x});
    typing->add(space);
    return typing;
  };
  auto strokes = [](std::initializer_list<int64_t> codes) {
    std::vector<Key> out;
    for (int64_t code : codes) {
      for (const Key& key : keystroke(code, 0)) out.push_back(key);
    }
    return out;
  };
  userCopied({{"text/plain", "mine"}});

  // The session's keys held since the chord follow what is typed back.
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent(3, matched());
  queue.advance(PasteOutput::kRestoreNoLaterThan + 0.01);
  std::vector<Key> typedBack = deletesThenPaste(4);
  for (const Key& key : strokes({t.keyCode, h.keyCode, x.keyCode, keycode::kSpace}))
    typedBack.push_back(key);
  EXPECT_EQ(keys(), typedBack);
  ASSERT_EQ(synthesizer.sessionHolds.size(), 2u);
  EXPECT_EQ(synthesizer.sessionHolds[1].postedBefore, deletesThenPaste(4).size());
  EXPECT_TRUE(synthesizer.sessionHolds[1].heldOtherInput) << "so that they come after";

  // Where they cannot be held, the user's keys since the chord went in
  // first: they go and come again after it.
  synthesizer.refuseSessionHold = true;
  synthesizer.posted.clear();
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent(3, matched());
  // The user types on meanwhile: "o" goes in after the Deletes and the chord.
  watcher.handleKeyUpEvent(keyevent::kKeyDown, o, &watcher);
  queue.advance(PasteOutput::kRestoreNoLaterThan - 0.01);
  EXPECT_EQ(keys(), deletesThenPaste(4));
  queue.advance(0.02);
  std::vector<Key> expected = deletesThenPaste(4);
  for (const Key& key :
       strokes({keycode::kDelete, t.keyCode, h.keyCode, x.keyCode, keycode::kSpace, o.keyCode}))
    expected.push_back(key);
  EXPECT_EQ(keys(), expected);
  EXPECT_EQ(offered(), (std::vector<Entries>{{{"text/plain", "mine"}}}));
  EXPECT_FALSE(synthesizer.held);

  // Return since the chord: the place is unknown, nothing is typed back.
  synthesizer.posted.clear();
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent(3, matched());
  watcher.handleKeyUpEvent(keyevent::kKeyDown, {keycode::kReturn, 0, "\r"}, &watcher);
  queue.advance(PasteOutput::kRestoreNoLaterThan + 0.01);
  EXPECT_EQ(keys(), deletesThenPaste(4));

  // Nor where the abbreviation's own presses are unknown.
  queue.advance(1);
  synthesizer.posted.clear();
  auto unknown = std::make_shared<TypedAfterMatch>("thx", 3);
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent(3, unknown);
  queue.advance(PasteOutput::kRestoreNoLaterThan + 0.01);
  EXPECT_EQ(keys(), deletesThenPaste(3));

  // A target that fetched gets nothing back.
  queue.advance(1);
  synthesizer.posted.clear();
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent(3, matched());
  fetched();
  queue.advance(PasteOutput::kRestoreNoLaterThan + 0.01);
  std::vector<Key> fetchedKeys = deletesThenPaste(4);
  for (const Key& key : keystroke(keycode::kSpace, 0)) fetchedKeys.push_back(key);
  EXPECT_EQ(keys(), fetchedKeys) << "only the key typed after the match, again";
}

TEST_F(PasteOutputTest, WithoutDeletesTheChordFollowsWithoutThePause) {
  // The least of three runs, so that a busy machine does not fake a pause.
  double fastest = 1;
  for (int run = 0; run < 3; ++run) {
    synthesizer.posted.clear();
    renderedTexts("<p>x</p>", "x");
    auto start = std::chrono::steady_clock::now();
    output.pasteFinalContent();
    ASSERT_EQ(keys(), kCommandV);
    fastest = std::min(fastest, seconds(synthesizer.posted[0].at - start));
    fetched();
  }
  EXPECT_LT(fastest, PasteOutput::kPauseAfterDeletes);
}

TEST_F(PasteOutputTest, OneTextMissingChangesNothingAndKeepsTheOther) {
  userCopied({{"text/plain", "mine"}});
  output.finalHTMLText = "<p>html</p>";
  output.pasteFinalContent();
  output.finalHTMLText.reset();
  output.finalPlainText = "plain";
  output.pasteFinalContent(3);
  EXPECT_THAT(synthesizer.posted, IsEmpty());
  EXPECT_THAT(pasteboard.writes, IsEmpty());
  EXPECT_THAT(pasteboard.reads, IsEmpty());
  EXPECT_EQ(pasteboard.clearCount, 0);
  EXPECT_EQ(output.finalPlainText, "plain");
  EXPECT_EQ(queue.pendingCount(), 0u);
}

struct RestoreCase {
  const char* name;
  Entries before;
  std::vector<Entries> after;
};

class PasteOutputRestoreTest : public PasteOutputTest,
                               public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(PasteOutputRestoreTest, WritesBackEveryTypeAsItWas) {
  std::vector<PasteboardItem> items;
  for (const auto& entry : GetParam().before) items.push_back({{entry}});
  pasteboard.offerFromOtherProgram(items);
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent();
  pasteboard.simulateFetch("text/plain");
  queue.advance(0.1);
  EXPECT_EQ(offered(), GetParam().after);
  ASSERT_EQ(pasteboard.readLimits.size(), 1u);
  EXPECT_EQ(pasteboard.readLimits[0].byteCap, PasteOutput::kSavedBytesCap);
  EXPECT_LE(pasteboard.readLimits[0].deadline.count(), PasteOutput::kReadDeadline * 1000);
  EXPECT_GT(pasteboard.readLimits[0].deadline.count(), PasteOutput::kReadDeadline * 900);
}

const std::string kPNG = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteOutputRestoreTest,
    ::testing::Values(
        RestoreCase{"ImageOnly", {{"image/png", kPNG}}, {{{"image/png", kPNG}}}},
        RestoreCase{
            "FilesOnly",
            {{"text/uri-list", "file:///tmp/a\r\n"}, {"x-special/gnome-copied-files", "copy"}},
            {{{"text/uri-list", "file:///tmp/a\r\n"}, {"x-special/gnome-copied-files", "copy"}}}},
        RestoreCase{"NothingBefore", {}, {}},
        // Bytes that are not UTF-8 are kept as they were.
        RestoreCase{"HTMLNotUtf8",
                    {{"text/plain", "p"}, {"text/html", "<b>\xff</b>"}},
                    {{{"text/plain", "p"}}, {{"text/html", "<b>\xff</b>"}}}},
        RestoreCase{"HTMLOnly", {{"text/html", "<b>h</b>"}}, {{{"text/html", "<b>h</b>"}}}},
        // A byte-order mark the user had stays; none is added.
        RestoreCase{"EmptyPlainTextAndMarkedHTML",
                    {{"text/plain", ""}, {"text/html", kBOM + "<b>h</b>"}},
                    {{{"text/plain", ""}}, {{"text/html", kBOM + "<b>h</b>"}}}},
        // Text and HTML first, the rest in the owner's order; a password
        // the user copied keeps its mark.
        RestoreCase{"TextAfterOthers",
                    {{"image/png", "png"},
                     {"x-kde-passwordManagerHint", "secret"},
                     {"text/plain", "t"},
                     {"text/html", "<i>t</i>"}},
                    {{{"text/plain", "t"}},
                     {{"text/html", "<i>t</i>"}},
                     {{"image/png", "png"}, {"x-kde-passwordManagerHint", "secret"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PasteOutputTest, TheExpansionIsMarkedForClipboardHistoriesAndTheUsersContentsAreNot) {
  userCopied({{"text/plain", "mine"}});
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent();
  ASSERT_EQ(pasteboard.items.size(), 1u);
  EXPECT_THAT(pasteboard.items[0].entries,
              ::testing::Contains(std::pair<std::string, std::string>(
                  pasteboardtype::kPasswordManagerHint, pasteboardtype::kSecret)));
  fetched();
  queue.advance(0.1);
  EXPECT_EQ(offered(), (std::vector<Entries>{{{"text/plain", "mine"}}}));
}

// Past the cap the user's text and HTML stay, and a line says what went.
TEST_F(PasteOutputTest, ContentsPastTheCapKeepTextAndHTMLAndSaySo) {
  std::string big(PasteOutput::kSavedBytesCap, 'x');
  userCopied({{"text/plain", "mine"}, {"image/png", big}, {"text/html", "<i>mine</i>"}});
  renderedTexts("<p>x</p>", "x");
  ::testing::internal::CaptureStderr();
  output.pasteFinalContent();
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, ::testing::HasSubstr("64 MB"));
  EXPECT_THAT(log, ::testing::HasSubstr("image/png"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  fetched();
  queue.advance(0.1);
  EXPECT_EQ(offered(),
            (std::vector<Entries>{{{"text/plain", "mine"}}, {{"text/html", "<i>mine</i>"}}}));
}

// An owner that never answers: the paste goes on, one line says why, and
// the write-back offers nothing (the owner had lost the clipboard).
TEST_F(PasteOutputTest, AnOwnerThatNeverAnswersCostsOneLineAndTheContents) {
  userCopied({{"text/plain", "mine"}});
  pasteboard.ownerAnswers = false;
  renderedTexts("<p>x</p>", "x");
  ::testing::internal::CaptureStderr();
  output.pasteFinalContent();
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, ::testing::HasSubstr("did not answer"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  EXPECT_EQ(keys(), kCommandV);
  fetched();
  queue.advance(0.1);
  EXPECT_THAT(pasteboard.items, IsEmpty());
}

// A clipboard manager reads every new offer at once: its read is not the
// target's, which comes when the target handles the chord.
TEST_F(PasteOutputTest, AClipboardManagersReadIsNotTheTargets) {
  const std::vector<Entries> mine = {{{"text/plain", "mine"}}};
  userCopied({{"text/plain", "mine"}});
  renderedTexts("<p>a</p>", "a");
  output.pasteFinalContent();
  for (const char* type : {"text/plain", "text/html", "x-kde-passwordManagerHint"}) {
    EXPECT_TRUE(pasteboard.simulateFetch(type, false));
  }
  queue.advance(0.4);
  EXPECT_NE(offered(), mine);
  // A second paste still waits for the target.
  renderedTexts("<p>b</p>", "b");
  output.pasteFinalContent();
  EXPECT_EQ(keys(), kCommandV);
  EXPECT_TRUE(pasteboard.simulateFetch("text/html"));
  queue.advance(PasteOutput::kFetchesSettled);
  EXPECT_EQ(offered()[0][1], (std::pair<std::string, std::string>{"text/plain", "b"}));
  pasteboard.simulateFetch("text/plain", false);
  queue.advance(0.5);
  EXPECT_NE(offered(), mine);
  fetched();
  queue.advance(0.1);
  EXPECT_EQ(offered(), mine);
}

// A large note goes in chunks: the clipboard stays until the target has
// taken the last one, the ceiling counting from the last chunk, and the
// next paste waits for the end as well.
TEST_F(PasteOutputTest, ATransferInChunksKeepsTheClipboardUntilItsEnd) {
  const std::vector<Entries> mine = {{{"text/plain", "mine"}}};
  userCopied({{"text/plain", "mine"}});
  renderedTexts("<p>long</p>", "long");
  output.pasteFinalContent();
  queue.advance(0.05);
  auto transfer = pasteboard.beginTransfer("text/html");
  ASSERT_TRUE(transfer);
  // A manager's read in between changes nothing.
  pasteboard.simulateFetch("text/plain", false);
  renderedTexts("<p>next</p>", "next");
  output.pasteFinalContent();
  for (int chunk = 0; chunk < 4; ++chunk) {
    queue.advance(0.7);
    EXPECT_EQ(offered()[0][1], (std::pair<std::string, std::string>{"text/plain", "long"}))
        << chunk;
    transfer->chunk();
  }
  queue.advance(0.7);
  transfer->end();
  queue.advance(PasteOutput::kFetchesSettled - 0.001);
  EXPECT_EQ(offered()[0][1], (std::pair<std::string, std::string>{"text/plain", "long"}));
  queue.advance(0.001);
  EXPECT_EQ(offered()[0][1], (std::pair<std::string, std::string>{"text/plain", "next"}));
  fetched();
  queue.advance(0.1);
  EXPECT_EQ(offered(), mine);

  // A target that stops taking chunks: the ceiling from its last one.
  renderedTexts("<p>stuck</p>", "stuck");
  output.pasteFinalContent();
  auto stuck = pasteboard.beginTransfer("text/html");
  ASSERT_TRUE(stuck);
  queue.advance(0.6);
  stuck->chunk();
  queue.advance(PasteOutput::kRestoreNoLaterThan - 0.01);
  EXPECT_NE(offered(), mine);
  queue.advance(0.02);
  EXPECT_EQ(offered(), mine);
  // Its end, heard after the write-back, writes nothing again.
  size_t writes = pasteboard.writes.size();
  stuck->end();
  queue.advance(1);
  EXPECT_EQ(pasteboard.writes.size(), writes);
}

// xterm pastes PRIMARY on Shift-Insert: the expansion goes there too, and
// both selections come back.
TEST_F(PasteOutputTest, AnXtermGetsThePasteOnPrimaryAndBothSelectionsComeBack) {
  MemoryWorkspace workspace;
  services::setWorkspace(&workspace);
  struct Unset {
    ~Unset() { services::setWorkspace(nullptr); }
  } unset;
  workspace.frontmost = 7;
  workspace.classes[7] = {"xterm", "XTerm"};
  workspace.classes[8] = {"mousepad", "Mousepad"};
  userCopied({{"text/plain", "mine"}});
  pasteboard.offerFromOtherProgram({{{{"text/plain", "selected"}}}}, Selection::primary);
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent();
  EXPECT_EQ(keys(), keystroke(keycode::kInsert, keyflag::kShift));
  ASSERT_EQ(pasteboard.primaryItems.size(), 1u);
  EXPECT_EQ(pasteboard.primaryItems[0].entries, pasteboard.items[0].entries);
  EXPECT_THAT(pasteboard.reads, ElementsAre(Selection::clipboard, Selection::primary));
  // One deadline for both reads.
  ASSERT_EQ(pasteboard.readLimits.size(), 2u);
  EXPECT_LE(pasteboard.readLimits[1].deadline, pasteboard.readLimits[0].deadline);
  // xterm reads PRIMARY.
  EXPECT_TRUE(pasteboard.simulateFetch("text/plain", true, Selection::primary));
  queue.advance(0.1);
  EXPECT_EQ(offered(), (std::vector<Entries>{{{"text/plain", "mine"}}}));
  ASSERT_EQ(pasteboard.primaryItems.size(), 1u);
  EXPECT_EQ(pasteboard.primaryItems[0].entries, (Entries{{"text/plain", "selected"}}));

  // A paste into another application leaves PRIMARY alone.
  workspace.frontmost = 8;
  synthesizer.posted.clear();
  size_t primaryWrites = pasteboard.primaryWrites.size();
  renderedTexts("<p>y</p>", "y");
  output.pasteFinalContent();
  EXPECT_EQ(keys(), kCommandV);
  fetched();
  queue.advance(1);
  EXPECT_EQ(pasteboard.primaryWrites.size(), primaryWrites);
}

TEST_F(PasteOutputTest, WriteBackWaitsForLateFetchesToSettleUpToTheCeiling) {
  const std::vector<Entries> mine = {{{"text/plain", "mine"}}};
  userCopied({{"text/plain", "mine"}});

  // A slow target that reads plain text and HTML, then the HTML again,
  // half a second after the chord.
  renderedTexts("<p>a</p>", "a");
  output.pasteFinalContent();
  queue.advance(0.5);
  for (const char* type : {"text/plain", "text/html", "text/html"}) {
    EXPECT_TRUE(pasteboard.simulateFetch(type));
    queue.runPending();
    EXPECT_NE(offered(), mine) << "not inside the fetches";
    queue.advance(0.03);
  }
  queue.advance(0.019);
  EXPECT_NE(offered(), mine);
  queue.advance(0.001);
  EXPECT_EQ(offered(), mine);
  queue.advance(1);
  EXPECT_EQ(pasteboard.writes.size(), 2u);

  // A target that never reads: back at 1 s.
  renderedTexts("<p>b</p>", "b");
  output.pasteFinalContent();
  queue.advance(0.998);
  EXPECT_NE(offered(), mine);
  queue.advance(0.003);
  EXPECT_EQ(offered(), mine);
  EXPECT_FALSE(pasteboard.hasFetchedHandler());

  // Nor do fetches that never stop hold it back.
  renderedTexts("<p>c</p>", "c");
  output.pasteFinalContent();
  for (int i = 0; i < 24; ++i) {
    pasteboard.simulateFetch("text/html");
    queue.advance(0.04);
  }
  EXPECT_NE(offered(), mine);
  queue.advance(0.04);
  EXPECT_EQ(offered(), mine);
}

// A target that reads its paste late must not get the next note: the next
// paste waits for the fetch, or for the write-back's ceiling. Either way the
// user's contents come back once, after the last paste.
TEST_F(PasteOutputTest, APasteWaitsForTheTargetToFetchThePasteBefore) {
  const std::vector<Entries> mine = {{{"text/plain", "mine"}}};
  userCopied({{"text/plain", "mine"}});
  renderedTexts("<p>first</p>", "first");
  output.pasteFinalContent(0);
  queue.advance(0.3);
  renderedTexts("<p>second</p>", "second");
  output.pasteFinalContent(0);
  EXPECT_EQ(offered()[0][1], (std::pair<std::string, std::string>{"text/plain", "first"}));
  EXPECT_EQ(keys(), kCommandV);
  fetched();
  EXPECT_EQ(offered()[0][1], (std::pair<std::string, std::string>{"text/plain", "second"}));
  EXPECT_EQ(keys().size(), 2 * kCommandV.size());
  queue.advance(1);
  EXPECT_EQ(offered(), mine);
  EXPECT_EQ(pasteboard.writes.size(), 3u) << "two expansions, one write-back";

  // Never fetched: the next one goes at the ceiling, two more wait in turn.
  synthesizer.posted.clear();
  for (const char* text : {"a", "b", "c"}) {
    renderedTexts(std::string("<p>") + text + "</p>", text);
    output.pasteFinalContent(0);
  }
  EXPECT_EQ(keys(), kCommandV);
  queue.advance(PasteOutput::kRestoreNoLaterThan + 0.01);
  EXPECT_EQ(offered()[0][1], (std::pair<std::string, std::string>{"text/plain", "b"}));
  queue.advance(PasteOutput::kRestoreNoLaterThan + 0.01);
  EXPECT_EQ(offered()[0][1], (std::pair<std::string, std::string>{"text/plain", "c"}));
  EXPECT_EQ(keys().size(), 3 * kCommandV.size());
  queue.advance(PasteOutput::kRestoreNoLaterThan + 0.01);
  EXPECT_EQ(offered(), mine);
}

TEST_F(PasteOutputTest, EndingBeforeTheWriteBackWritesBackAtOnce) {
  userCopied({{"text/plain", "mine"}});
  {
    PasteOutput ending(pasteboard, synthesizer, watcher);
    ending.finalHTMLText = "<p>x</p>";
    ending.finalPlainText = "x";
    ending.pasteFinalContent();
  }
  EXPECT_EQ(offered(), (std::vector<Entries>{{{"text/plain", "mine"}}}));
  // Its timers, still queued, do nothing.
  queue.advance(2);
  EXPECT_EQ(pasteboard.writes.size(), 2u);
}

TEST_F(PasteOutputTest, RefusedKeysDoNotStopTheSequence) {
  userCopied({{"text/plain", "mine"}});
  synthesizer.accept = [](int64_t code, bool) { return code != keycode::kDelete; };
  watcher.pendingDeleteCount = 2;
  renderedTexts("<p>x</p>", "x");
  output.pasteFinalContent();
  EXPECT_EQ(keys(), kCommandV);
  EXPECT_EQ(watcher.pendingDeleteCount, 0);
  queue.advance(1);
  EXPECT_EQ(offered(), (std::vector<Entries>{{{"text/plain", "mine"}}}));

  // Even a refused chord leaves the expansion only until the write-back.
  synthesizer.accept = [](int64_t, bool) { return false; };
  renderedTexts("<p>y</p>", "y");
  output.pasteFinalContent();
  queue.advance(1);
  EXPECT_EQ(offered(), (std::vector<Entries>{{{"text/plain", "mine"}}}));
}

}  // namespace
}  // namespace pv
