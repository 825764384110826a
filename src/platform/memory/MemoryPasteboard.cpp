#include "platform/memory/MemoryPasteboard.h"

namespace pv {

std::vector<PasteboardItem>& MemoryPasteboard::offer(Selection selection) {
  return selection == Selection::primary ? primaryItems : items;
}

void MemoryPasteboard::clearContents(Selection selection) {
  if (selection == Selection::clipboard) ++clearCount;
  offer(selection).clear();
  handler(selection) = nullptr;
}

void MemoryPasteboard::writeItems(const std::vector<PasteboardItem>& written, Selection selection) {
  (selection == Selection::primary ? primaryWrites : writes).push_back(written);
  offer(selection) = written;
  handler(selection) = nullptr;
}

PasteboardContents MemoryPasteboard::readContents(Selection selection,
                                                  const PasteboardReadLimits& limits) {
  reads.push_back(selection);
  readLimits.push_back(limits);
  PasteboardContents contents;
  if (!ownerAnswers) {
    contents.complete = offer(selection).empty();
    return contents;
  }
  size_t total = 0;
  for (const auto& item : offer(selection)) {
    for (const auto& entry : item.entries) {
      if (contents.find(entry.first)) continue;
      total += entry.second.size();
      contents.entries.push_back(entry);
    }
  }
  if (total > limits.byteCap) {
    std::vector<std::pair<std::string, std::string>> kept;
    for (auto& entry : contents.entries) {
      if (entry.first == pasteboardtype::kString || entry.first == pasteboardtype::kHTML) {
        kept.push_back(std::move(entry));
      } else {
        contents.dropped.push_back(entry.first);
      }
    }
    contents.entries = std::move(kept);
  }
  return contents;
}

void MemoryPasteboard::setFetchedHandler(Handler handler) {
  primaryHandler_ = handler;
  handler_ = std::move(handler);
}

bool MemoryPasteboard::offers(Selection selection, const std::string& type) {
  for (const auto& item : offer(selection)) {
    for (const auto& entry : item.entries) {
      if (entry.first == type) return true;
    }
  }
  return false;
}

PasteboardFetch MemoryPasteboard::fetchOf(const std::string& type, bool byFocusedApplication,
                                          Selection selection, PasteboardFetch::Stage stage) const {
  PasteboardFetch fetch;
  fetch.selection = selection;
  fetch.type = type;
  fetch.byFocusedApplication = byFocusedApplication;
  fetch.stage = stage;
  return fetch;
}

bool MemoryPasteboard::simulateFetch(const std::string& type, bool byFocusedApplication,
                                     Selection selection) {
  if (!offers(selection, type)) return false;
  // The handler may replace the offer, and itself with it.
  if (Handler current = handler(selection)) {
    current(fetchOf(type, byFocusedApplication, selection, PasteboardFetch::Stage::whole));
  }
  return true;
}

std::optional<MemoryPasteboard::Transfer> MemoryPasteboard::beginTransfer(const std::string& type,
                                                                          bool byFocusedApplication,
                                                                          Selection selection) {
  if (!offers(selection, type)) return std::nullopt;
  Transfer transfer{handler(selection),
                    fetchOf(type, byFocusedApplication, selection, PasteboardFetch::Stage::chunk)};
  if (transfer.handler) {
    PasteboardFetch started = transfer.fetch;
    started.stage = PasteboardFetch::Stage::started;
    transfer.handler(started);
  }
  return transfer;
}

void MemoryPasteboard::Transfer::chunk() const {
  if (handler) handler(fetch);
}

void MemoryPasteboard::Transfer::end() const {
  if (!handler) return;
  PasteboardFetch last = fetch;
  last.stage = PasteboardFetch::Stage::ended;
  handler(last);
}

void MemoryPasteboard::offerFromOtherProgram(std::vector<PasteboardItem> offered,
                                             Selection selection) {
  offer(selection) = std::move(offered);
  handler(selection) = nullptr;
}

}  // namespace pv
