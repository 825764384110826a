#include "platform/memory/MemoryPasteboard.h"

namespace pv {

void MemoryPasteboard::clearContents() {
  ++clearCount;
  items.clear();
  handler_ = nullptr;
}

void MemoryPasteboard::writeItems(const std::vector<PasteboardItem>& written) {
  writes.push_back(written);
  items = written;
  handler_ = nullptr;
}

std::optional<std::string> MemoryPasteboard::data(const std::string& type) {
  reads.push_back(type);
  for (const auto& item : items) {
    for (const auto& [entryType, bytes] : item.entries) {
      if (entryType == type) return bytes;
    }
  }
  return std::nullopt;
}

void MemoryPasteboard::setFetchedHandler(std::function<void()> handler) {
  handler_ = std::move(handler);
}

bool MemoryPasteboard::simulateFetch(const std::string& type) {
  bool offered = false;
  for (const auto& item : items) {
    for (const auto& entry : item.entries) offered = offered || entry.first == type;
  }
  if (!offered) return false;
  if (handler_) {
    // The handler may replace the offer, and itself with it.
    auto handler = handler_;
    handler();
  }
  return true;
}

void MemoryPasteboard::offerFromOtherProgram(std::vector<PasteboardItem> offered) {
  items = std::move(offered);
  handler_ = nullptr;
}

}  // namespace pv
