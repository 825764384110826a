#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Pasteboard.h"

namespace pv {

// Holds the offer in memory and records every change made to it.
class MemoryPasteboard final : public Pasteboard {
 public:
  void clearContents() override;
  void writeItems(const std::vector<PasteboardItem>& items) override;
  // The first item holding the type wins, as on X11.
  std::optional<std::string> data(const std::string& type) override;
  void setFetchedHandler(std::function<void()> handler) override;

  // Another program reads the type: runs the fetched handler when the
  // current offer holds it. False when it does not.
  bool simulateFetch(const std::string& type);
  // Another program takes the pasteboard over with its own offer.
  void offerFromOtherProgram(std::vector<PasteboardItem> items);
  bool hasFetchedHandler() const { return static_cast<bool>(handler_); }

  // What is offered now.
  std::vector<PasteboardItem> items;
  // Every writeItems call, in order.
  std::vector<std::vector<PasteboardItem>> writes;
  int clearCount = 0;
  // Reads through data(), in order, by type.
  std::vector<std::string> reads;

 private:
  std::function<void()> handler_;
};

}  // namespace pv
