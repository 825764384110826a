#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pv {

// MIME types the program reads and writes.
namespace pasteboardtype {
inline constexpr const char* kHTML = "text/html";
inline constexpr const char* kString = "text/plain";
}  // namespace pasteboardtype

// One item: its types in order, each with its bytes.
struct PasteboardItem {
  std::vector<std::pair<std::string, std::string>> entries;
};

// The general pasteboard. X11 has one CLIPBOARD selection, so several items
// are merged into one offer, the first item winning per type.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;

  virtual void clearContents() = 0;
  // Replaces what is offered; an empty list offers nothing.
  virtual void writeItems(const std::vector<PasteboardItem>& items) = 0;
  // The bytes offered for the type, or none: also when the owner could not
  // deliver them.
  virtual std::optional<std::string> data(const std::string& type) = 0;
  // Runs on the main thread each time another program fetches a type of
  // the current offer (a paste; one paste may fetch several types). The
  // next clearContents or writeItems drops it, as does an offer taken over
  // by another program.
  virtual void setFetchedHandler(std::function<void()> handler) = 0;
};

}  // namespace pv
