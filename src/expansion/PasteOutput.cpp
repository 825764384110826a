#include "expansion/PasteOutput.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/NormalizeImageStyles.h"
#include "expansion/TypedDeleteCount.h"
#include "platform/KeyboardTap.h"
#include "platform/Services.h"

namespace pv {
namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

using std::chrono::duration;

// A sleep wakes a tenth of a millisecond late or so, and a paste has a
// dozen pauses: the last stretch of each is waited out awake instead.
void pause(double seconds) {
  using Clock = std::chrono::steady_clock;
  auto until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(duration<double>(seconds));
  std::this_thread::sleep_until(until - std::chrono::microseconds(200));
  while (Clock::now() < until) {
  }
}

}  // namespace

// One write-back waiting for the target's fetches; `done` once it ran or a
// later paste took its contents over.
struct PasteOutput::PendingRestore {
  SavedContents saved;
  // Typed once the target has fetched the paste.
  std::vector<KeyEvent> typeAgain;
  // Typed where it never fetches it.
  std::vector<KeyEvent> typeBack;
  // The session's keys are held from the chord until the target has the
  // paste.
  bool keysHeld = false;
  // The keys typed since the chord, where they could not be held.
  std::shared_ptr<TypedAfterMatch> typedSince;
  // The target has taken a type of the paste.
  bool fetched = false;
  // The keys typed after the match went in again.
  bool typedAgain = false;
  // Fetched, no transfer under way, and no fetch for kFetchesSettled since
  // the last one.
  bool settled = false;
  int fetches = 0;
  // INCR transfers to the target begun and not yet ended.
  int transfers = 0;
  // Only the last ceiling set counts: each chunk sets a later one.
  int ceilings = 0;
  bool floorPassed = false;
  bool done = false;
};

PasteOutput::PasteOutput(Pasteboard& pasteboard, KeySynthesizer& keys, AbbreviationWatcher& watcher)
    : pasteboard_(pasteboard), keys_(keys), watcher_(watcher) {}

PasteOutput::~PasteOutput() {
  // Quitting right after a paste must not leave the expansion in place of
  // the user's contents, nor the target without what the paste deleted.
  if (pending_ && !pending_->done) {
    pending_->done = true;
    typeWhatIsOwed(*pending_);
    restorePasteboard(pending_->saved);
  }
}

void PasteOutput::pasteFinalContent() {
  if (!finalPlainText || !finalHTMLText) return;
  paste(-1, nullptr);
}

void PasteOutput::pasteFinalContent(int deleteCount,
                                    const std::shared_ptr<TypedAfterMatch>& typedAfter) {
  if (!finalPlainText || !finalHTMLText) return;
  paste(std::max(deleteCount, 0), typedAfter);
}

bool PasteOutput::previousPasteUnfetched() const {
  return pending_ && !pending_->done && !pending_->settled;
}

void PasteOutput::pasteWaiting(bool evenUnfetched) {
  if (waiting_.empty() || (previousPasteUnfetched() && !evenUnfetched)) return;
  WaitingPaste next = std::move(waiting_.front());
  waiting_.pop_front();
  pasteNow(next);
}

void PasteOutput::paste(int deleteCount, const std::shared_ptr<TypedAfterMatch>& typedAfter) {
  // The texts are this paste's from here on: the fields take the next ones.
  WaitingPaste texts{*finalPlainText, *finalHTMLText, deleteCount, typedAfter};
  finalPlainText.reset();
  finalHTMLText.reset();
  if (previousPasteUnfetched() || !waiting_.empty()) {
    waiting_.push_back(std::move(texts));
    return;
  }
  pasteNow(texts);
}

PasteChord PasteOutput::chordOfFocusedWindow() {
  SystemWorkspace* workspace = services::workspace();
  if (!workspace) return {};
  std::optional<WindowHandle> window = workspace->frontmostWindow();
  return pasteChordFor(window ? workspace->windowClass(*window) : std::nullopt);
}

void PasteOutput::pasteNow(const WaitingPaste& texts) {
  // The window in front now is the one the paste goes to.
  PasteChord chord = chordOfFocusedWindow();
  bool primary = chord.selection == Selection::primary;
  SavedContents saved;
  if (pending_ && !pending_->done) {
    // The pasteboard still holds the previous expansion: the user's own
    // contents are the ones that write-back was keeping.
    pending_->done = true;
    saved = pending_->saved;
    if (primary && !saved.primary) {
      saved.primary = readPasteboard(true).primary;
    }
  } else {
    saved = readPasteboard(primary);
  }

  std::string payload = kByteOrderMark + normalizeImageStyles(texts.html);
  PasteboardItem item;
  item.entries.emplace_back(pasteboardtype::kHTML, std::move(payload));
  item.entries.emplace_back(pasteboardtype::kString, texts.plain);
  // Clipboard histories leave the expansion out, as they do a password.
  item.entries.emplace_back(pasteboardtype::kPasswordManagerHint, pasteboardtype::kSecret);
  pasteboard_.clearContents();
  pasteboard_.writeItems({item});
  if (primary) pasteboard_.writeItems({item}, Selection::primary);

  int deleteCount = texts.deleteCount < 0 ? deleteCountFromWatcher() : texts.deleteCount;
  deleteTypedAbbreviationAndPaste(saved, deleteCount, texts.typedAfter, chord);
}

int PasteOutput::deleteCountFromWatcher() const {
  if (watcher_.typedBuffer.empty()) return watcher_.pendingDeleteCount;
  return deleteKeystrokesForTyped(watcher_.typedBuffer);
}

void PasteOutput::deleteTypedAbbreviationAndPaste(const SavedContents& saved) {
  deleteTypedAbbreviationAndPaste(saved, deleteCountFromWatcher());
}

void PasteOutput::deleteTypedAbbreviationAndPaste(
    const SavedContents& saved, int deleteCount, const std::shared_ptr<TypedAfterMatch>& typedAfter,
    const PasteChord& chord) {
  // Nobody runs while the keys typed after the match are counted: a key
  // taken once the hold is on is kept from the target, and one counted must
  // be in it.
  keys_.stopOtherPrograms(true);
  keys_.holdOtherInput(true);
  std::vector<KeyEvent> typeAgain;
  std::vector<KeyEvent> typeBack;
  if (typedAfter) {
    // Keys the session took before the hold are in the target already.
    watcher_.deliverPendingKeys();
    typedAfter->stopFollowing();
    typeAgain = typedAfter->keysToTypeAgain();
    if (!typeAgain.empty() || !typedAfter->placeKnown()) deleteCount = typedAfter->deleteCount();
    if (deleteCount > 0) typeBack = typedAfter->keysToTypeBack();
  }
  // Keys typed on while the note rendered are deleted too. A typist that
  // fast (a program typing) would go on typing through those Deletes, and
  // each paste would then have more to delete than the one before: it waits
  // for them, as everyone else does meanwhile. Otherwise everyone runs on.
  bool othersStopped = !typeAgain.empty();
  if (!othersStopped) keys_.stopOtherPrograms(false);
  if (deleteCount > 0) {
    postDeletes(deleteCount);
    // Keys typed again stand before the cursor as they did: the buffer
    // still tells what they began.
    if (typeAgain.empty()) watcher_.typedBuffer.clear();
    watcher_.pendingDeleteCount = 0;
    pause(kPauseAfterDeletes);
  }
  postKeyStroke(chord.keyCode, chord.flags);
  if (othersStopped) keys_.stopOtherPrograms(false);
  // Keys the session types from here on would reach a target that reads
  // the clipboard after round trips of its own (GTK) before the paste: they
  // wait until it has fetched the paste. Taken before other programs' input
  // runs again, so that none of it slips through.
  bool keysHeld = keys_.holdSessionKeys();
  keys_.holdOtherInput(false);
  scheduleRestore(saved, std::move(typeAgain), std::move(typeBack), keysHeld);
}

void PasteOutput::postDeletes(int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) pause(kPauseBetweenDeletes);
    postKeyStroke(keycode::kDelete, 0);
  }
}

void PasteOutput::postKeys(const std::vector<KeyEvent>& keys) {
  if (keys.empty()) return;
  // Back to back, with nobody else in between: the server drops another
  // program's press of a key that one of ours holds down.
  keys_.stopOtherPrograms(true);
  for (const KeyEvent& key : keys) {
    uint64_t flags = key.flags & (keyflag::kShift | keyflag::kCapsLock);
    keys_.postKey(key.keyCode, flags, true);
    keys_.postKey(key.keyCode, flags, false);
  }
  keys_.stopOtherPrograms(false);
}

void PasteOutput::typeWhatIsOwed(PendingRestore& restore) {
  if (restore.fetched) {
    typeAfterFetch(restore);
  } else {
    typeBackWhatWasDeleted(restore);
  }
}

void PasteOutput::typeAfterFetch(PendingRestore& restore) {
  if (std::exchange(restore.typedAgain, true)) return;
  if (restore.typedSince) restore.typedSince->stopFollowing();
  if (restore.typeAgain.empty() && !restore.keysHeld) return;
  // Posted now, the keys reach the target after the answer it was sent, so
  // after the paste; the session's held keys follow them.
  keys_.holdOtherInput(true);
  if (std::exchange(restore.keysHeld, false)) keys_.releaseSessionKeys();
  postKeys(restore.typeAgain);
  keys_.holdOtherInput(false);
}

void PasteOutput::typeBackWhatWasDeleted(PendingRestore& restore) {
  std::vector<KeyEvent> since;
  int sinceDeletes = 0;
  bool placeKnown = true;
  if (restore.typedSince) {
    // Keys not held went to the target after the chord: they go and come
    // again after what is typed back.
    watcher_.deliverPendingKeys();
    restore.typedSince->stopFollowing();
    placeKnown = restore.typedSince->placeKnown();
    since = restore.typedSince->keysToTypeAgain();
    sinceDeletes = restore.typedSince->deleteCount();
  }
  // Where keys since the chord leave the place unknown, nothing can be typed
  // back where it stood.
  bool typing = placeKnown && !restore.typeBack.empty();
  if (!typing && !restore.keysHeld) return;
  keys_.holdOtherInput(true);
  if (std::exchange(restore.keysHeld, false)) keys_.releaseSessionKeys();
  if (typing) {
    postDeletes(sinceDeletes);
    postKeys(restore.typeBack);
    postKeys(since);
  }
  keys_.holdOtherInput(false);
}

void PasteOutput::postKeyStroke(int64_t keyCode, uint64_t flags) {
  keys_.postKey(keyCode, flags, true);
  pause(kKeyPause);
  keys_.postKey(keyCode, flags, false);
}

void PasteOutput::scheduleRestore(const SavedContents& saved, std::vector<KeyEvent> typeAgain,
                                  std::vector<KeyEvent> typeBack, bool keysHeld) {
  auto pending = std::make_shared<PendingRestore>();
  pending->saved = saved;
  pending->typeAgain = std::move(typeAgain);
  pending->typeBack = std::move(typeBack);
  pending->keysHeld = keysHeld;
  if (!keysHeld && !pending->typeBack.empty()) pending->typedSince = watcher_.followTyping();
  pending_ = pending;
  std::weak_ptr<PendingRestore> weak = pending;
  auto finish = [this, weak] {
    auto restore = weak.lock();
    if (!restore || restore->done) return;
    typeWhatIsOwed(*restore);
    if (!waiting_.empty()) {
      // The next paste takes the user's contents over for its write-back.
      pasteWaiting(true);
      return;
    }
    restore->done = true;
    restorePasteboard(restore->saved);
  };

  MainQueue* queue = services::mainQueue();
  if (!queue) {
    // Nothing could run it later; the user's contents must not be lost, and
    // nothing tells whether the target took the paste.
    pending->fetched = true;
    finish();
    return;
  }
  // The write-back goes at the latest this long after the chord or after
  // the target's last chunk, whichever is later.
  auto armCeiling = [weak, finish, queue] {
    auto restore = weak.lock();
    if (!restore) return;
    int ceiling = ++restore->ceilings;
    queue->postAfter(kRestoreNoLaterThan, [weak, finish, ceiling] {
      auto restore = weak.lock();
      if (restore && restore->ceilings == ceiling) finish();
    });
  };
  pasteboard_.setFetchedHandler(
      [this, weak, finish, queue, armCeiling](const PasteboardFetch& fetch) {
        auto restore = weak.lock();
        if (!restore || restore->done) return;
        // A clipboard manager reads every new offer at once; only the target's
        // read is the paste.
        if (!fetch.byFocusedApplication) return;
        // Taken: what the paste deleted is not typed back.
        if (fetch.ended()) restore->fetched = true;
        restore->settled = false;
        int fetched = ++restore->fetches;
        switch (fetch.stage) {
          case PasteboardFetch::Stage::started:
            ++restore->transfers;
            armCeiling();
            return;
          case PasteboardFetch::Stage::chunk:
            armCeiling();
            return;
          case PasteboardFetch::Stage::ended:
            restore->transfers = std::max(restore->transfers - 1, 0);
            break;
          case PasteboardFetch::Stage::whole:
            break;
        }
        queue->postAfter(kFetchesSettled, [this, weak, finish, fetched] {
          auto restore = weak.lock();
          if (!restore || restore->fetches != fetched || restore->transfers > 0) return;
          restore->settled = true;
          // Only once the reads have stopped: a terminal may read the
          // clipboard for a check of its own before its paste does.
          typeAfterFetch(*restore);
          // A paste reads several types: the next waits until the reads stop.
          if (!waiting_.empty()) {
            pasteWaiting();
            return;
          }
          if (restore->floorPassed) finish();
        });
      });
  queue->postAfter(kRestoreNoEarlierThan, [weak, finish] {
    auto restore = weak.lock();
    if (!restore) return;
    restore->floorPassed = true;
    if (restore->settled) finish();
  });
  armCeiling();
}

PasteOutput::SavedContents PasteOutput::readPasteboard(bool primaryToo) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + duration_cast<milliseconds>(duration<double>(kReadDeadline));
  auto read = [&](Selection selection, const char* name) {
    PasteboardReadLimits limits;
    limits.deadline = std::max(
        duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()), milliseconds(0));
    limits.byteCap = kSavedBytesCap;
    PasteboardContents contents = pasteboard_.readContents(selection, limits);
    if (!contents.complete) {
      std::cerr << "Clipboard: the owner of " << name << " did not answer within "
                << duration_cast<milliseconds>(duration<double>(kReadDeadline)).count()
                << " ms; the paste goes on without "
                << (contents.entries.empty() ? "the user's contents" : "the rest of them")
                << std::endl;
    }
    if (!contents.dropped.empty()) {
      std::cerr << "Clipboard: the user's " << name << " passes " << (kSavedBytesCap >> 20)
                << " MB; only its text and HTML are kept, dropped:";
      for (const std::string& type : contents.dropped) std::cerr << ' ' << type;
      std::cerr << std::endl;
    }
    return contents;
  };
  SavedContents saved;
  saved.clipboard = read(Selection::clipboard, "CLIPBOARD");
  if (primaryToo) saved.primary = read(Selection::primary, "PRIMARY");
  return saved;
}

void PasteOutput::writePasteboard(const PasteboardContents& contents, Selection selection) {
  pasteboard_.clearContents(selection);
  std::vector<PasteboardItem> items;
  for (const char* type : {pasteboardtype::kString, pasteboardtype::kHTML}) {
    if (const std::string* bytes = contents.find(type)) items.push_back({{{type, *bytes}}});
  }
  PasteboardItem others;
  for (const auto& entry : contents.entries) {
    if (entry.first != pasteboardtype::kString && entry.first != pasteboardtype::kHTML) {
      others.entries.push_back(entry);
    }
  }
  if (!others.entries.empty()) items.push_back(std::move(others));
  pasteboard_.writeItems(items, selection);
}

void PasteOutput::restorePasteboard(const SavedContents& saved) {
  pasteboard_.clearContents();
  writePasteboard(saved.clipboard, Selection::clipboard);
  if (saved.primary) writePasteboard(*saved.primary, Selection::primary);
}

}  // namespace pv
