#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Pasteboard.h"

namespace pv {

// Holds the offers in memory and records every change made to them.
class MemoryPasteboard final : public Pasteboard {
 public:
  using Pasteboard::clearContents;
  using Pasteboard::writeItems;
  using Handler = std::function<void(const PasteboardFetch&)>;

  void clearContents(Selection selection) override;
  void writeItems(const std::vector<PasteboardItem>& items, Selection selection) override;
  // The first item holding a type wins, as on X11. Honours the cap as a
  // real owner's read does; see ownerAnswers.
  PasteboardContents readContents(Selection selection, const PasteboardReadLimits& limits) override;
  void setFetchedHandler(Handler handler) override;

  // A transfer in chunks, begun by beginTransfer: it reports to the handler
  // of its start even once the offer has changed.
  struct Transfer {
    Handler handler;
    PasteboardFetch fetch;
    void chunk() const;
    void end() const;
  };

  // Another program reads the type whole: runs the fetched handler when
  // the current offer holds it. False when it does not.
  bool simulateFetch(const std::string& type, bool byFocusedApplication = true,
                     Selection selection = Selection::clipboard);
  // The same, for a type that goes in chunks: the handler has heard its
  // start. None when the type is not offered.
  std::optional<Transfer> beginTransfer(const std::string& type, bool byFocusedApplication = true,
                                        Selection selection = Selection::clipboard);
  // Another program takes the selection over with its own offer.
  void offerFromOtherProgram(std::vector<PasteboardItem> items,
                             Selection selection = Selection::clipboard);
  bool hasFetchedHandler(Selection selection = Selection::clipboard) const {
    return static_cast<bool>(handler(selection));
  }

  // What CLIPBOARD offers now, and every writeItems call to it in order.
  std::vector<PasteboardItem> items;
  std::vector<std::vector<PasteboardItem>> writes;
  int clearCount = 0;
  // The same for PRIMARY.
  std::vector<PasteboardItem> primaryItems;
  std::vector<std::vector<PasteboardItem>> primaryWrites;
  // Every readContents call, in order.
  std::vector<Selection> reads;
  std::vector<PasteboardReadLimits> readLimits;
  // False: the owner never answers, so a read ends at its deadline with
  // nothing.
  bool ownerAnswers = true;

 private:
  std::vector<PasteboardItem>& offer(Selection selection);
  bool offers(Selection selection, const std::string& type);
  PasteboardFetch fetchOf(const std::string& type, bool byFocusedApplication, Selection selection,
                          PasteboardFetch::Stage stage) const;
  Handler& handler(Selection selection) {
    return selection == Selection::primary ? primaryHandler_ : handler_;
  }
  const Handler& handler(Selection selection) const {
    return selection == Selection::primary ? primaryHandler_ : handler_;
  }

  Handler handler_;
  Handler primaryHandler_;
};

}  // namespace pv
