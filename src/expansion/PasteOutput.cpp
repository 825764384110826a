#include "expansion/PasteOutput.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/NormalizeImageStyles.h"
#include "expansion/TypedDeleteCount.h"
#include "model/text/Utf8.h"
#include "platform/KeyboardTap.h"
#include "platform/Services.h"

namespace pv {
namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

bool isValidUtf8(std::string_view text) {
  size_t pos = 0;
  bool valid = true;
  while (pos < text.size() && valid) utf8::decode(text, pos, valid);
  return valid;
}

}  // namespace

// One write-back waiting for the target's fetches; `done` once it ran or a
// later paste took its contents over.
struct PasteOutput::PendingRestore {
  SavedContents saved;
  // Fetched, and no fetch for kFetchesSettled since the last one.
  bool settled = false;
  int fetches = 0;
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
  WaitingPaste texts{*finalPlainText, *finalHTMLText, deleteCount, typedAfter};
  finalPlainText.reset();
  finalHTMLText.reset();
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
  } else {
    saved = readPasteboard();
  }

  std::string payload = kByteOrderMark + normalizeImageStyles(texts.html);
  PasteboardItem item;
  item.entries.emplace_back(pasteboardtype::kHTML, std::move(payload));
  item.entries.emplace_back(pasteboardtype::kString, texts.plain);
  pasteboard_.clearContents();
  pasteboard_.writeItems({std::move(item)});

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
  pasteboard_.setFetchedHandler([this, weak, finish, queue](const PasteboardFetch&) {
    auto restore = weak.lock();
    if (!restore || restore->done) return;
    restore->settled = false;
    int fetch = ++restore->fetches;
    queue->postAfter(kFetchesSettled, [this, weak, finish, fetch] {
      auto restore = weak.lock();
      if (!restore || restore->fetches != fetch) return;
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
  queue->postAfter(kRestoreNoLaterThan, finish);
}

PasteOutput::SavedContents PasteOutput::readPasteboard() {
  SavedContents saved;
  PasteboardContents contents = pasteboard_.readContents(Selection::clipboard, {});
  if (const std::string* plain = contents.find(pasteboardtype::kString)) saved.plain = *plain;
  const std::string* html = contents.find(pasteboardtype::kHTML);
  if (html && isValidUtf8(*html)) saved.html = *html;
  return saved;
}

void PasteOutput::writePasteboard(const std::optional<std::string>& plain,
                                  const std::optional<std::string>& html) {
  pasteboard_.clearContents();
  std::vector<PasteboardItem> items;
  if (plain) items.push_back({{{pasteboardtype::kString, *plain}}});
  if (html) items.push_back({{{pasteboardtype::kHTML, *html}}});
  pasteboard_.writeItems(items);
}

void PasteOutput::restorePasteboard(const SavedContents& saved) {
  pasteboard_.clearContents();
  writePasteboard(saved.plain, saved.html);
}

}  // namespace pv
