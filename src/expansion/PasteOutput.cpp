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

void pause(double seconds) { std::this_thread::sleep_for(duration<double>(seconds)); }

}  // namespace

// One write-back waiting for the target's fetches; `done` once it ran or a
// later paste took its contents over.
struct PasteOutput::PendingRestore {
  SavedContents saved;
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
  // the user's contents.
  if (pending_ && !pending_->done) {
    pending_->done = true;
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
  WaitingPaste texts{*finalPlainText, *finalHTMLText, deleteCount, typedAfter, alsoToPrimary};
  finalPlainText.reset();
  finalHTMLText.reset();
  alsoToPrimary = false;
  if (previousPasteUnfetched() || !waiting_.empty()) {
    waiting_.push_back(std::move(texts));
    return;
  }
  pasteNow(texts);
}

void PasteOutput::pasteNow(const WaitingPaste& texts) {
  SavedContents saved;
  if (pending_ && !pending_->done) {
    // The pasteboard still holds the previous expansion: the user's own
    // contents are the ones that write-back was keeping.
    pending_->done = true;
    saved = pending_->saved;
    if (texts.primary && !saved.primary) {
      saved.primary = readPasteboard(true).primary;
    }
  } else {
    saved = readPasteboard(texts.primary);
  }

  std::string payload = kByteOrderMark + normalizeImageStyles(texts.html);
  PasteboardItem item;
  item.entries.emplace_back(pasteboardtype::kHTML, std::move(payload));
  item.entries.emplace_back(pasteboardtype::kString, texts.plain);
  // Clipboard histories leave the expansion out, as they do a password.
  item.entries.emplace_back(pasteboardtype::kPasswordManagerHint, pasteboardtype::kSecret);
  pasteboard_.clearContents();
  pasteboard_.writeItems({item});
  if (texts.primary) pasteboard_.writeItems({item}, Selection::primary);

  if (texts.deleteCount < 0) {
    deleteTypedAbbreviationAndPaste(saved);
  } else {
    deleteTypedAbbreviationAndPaste(saved, texts.deleteCount, texts.typedAfter);
  }
}

int PasteOutput::deleteCountFromWatcher() const {
  if (watcher_.typedBuffer.empty()) return watcher_.pendingDeleteCount;
  return deleteKeystrokesForTyped(watcher_.typedBuffer);
}

void PasteOutput::deleteTypedAbbreviationAndPaste(const SavedContents& saved) {
  deleteTypedAbbreviationAndPaste(saved, deleteCountFromWatcher());
}

void PasteOutput::deleteTypedAbbreviationAndPaste(
    const SavedContents& saved, int deleteCount,
    const std::shared_ptr<TypedAfterMatch>& typedAfter) {
  keys_.holdOtherInput(true);
  std::vector<KeyEvent> typeAgain;
  if (typedAfter) {
    // Keys the session took before the hold are in the target already.
    watcher_.deliverPendingKeys();
    typedAfter->stopFollowing();
    typeAgain = typedAfter->keysToTypeAgain();
    if (!typeAgain.empty() || !typedAfter->placeKnown()) deleteCount = typedAfter->deleteCount();
  }
  if (deleteCount > 0) {
    for (int i = 0; i < deleteCount; ++i) postKeyStroke(keycode::kDelete, 0);
    // Keys typed again stand before the cursor as they did: the buffer
    // still tells what they began.
    if (typeAgain.empty()) watcher_.typedBuffer.clear();
    watcher_.pendingDeleteCount = 0;
    pause(kPauseAfterDeletes);
  }
  postKeyStroke(keycode::kV, keyflag::kCommand);
  // Back to back: a long run of them holds the session's other input.
  for (const KeyEvent& key : typeAgain) {
    uint64_t flags = key.flags & (keyflag::kShift | keyflag::kCapsLock);
    keys_.postKey(key.keyCode, flags, true);
    keys_.postKey(key.keyCode, flags, false);
  }
  keys_.holdOtherInput(false);
  scheduleRestore(saved);
}

void PasteOutput::postKeyStroke(int64_t keyCode, uint64_t flags) {
  keys_.postKey(keyCode, flags, true);
  pause(kKeyPause);
  keys_.postKey(keyCode, flags, false);
}

void PasteOutput::scheduleRestore(const SavedContents& saved) {
  auto pending = std::make_shared<PendingRestore>();
  pending->saved = saved;
  pending_ = pending;
  std::weak_ptr<PendingRestore> weak = pending;
  auto finish = [this, weak] {
    auto restore = weak.lock();
    if (!restore || restore->done) return;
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
    // Nothing could run it later; the user's contents must not be lost.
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
