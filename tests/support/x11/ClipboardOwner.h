#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace pv::test {

// Another X client holding CLIPBOARD (or another selection): takes it over
// with the given targets (X target names such as "UTF8_STRING" or
// "text/html", each with its bytes) and serves them from a thread and
// connection of its own until it is destroyed or another client takes the
// selection.
class ClipboardOwner {
 public:
  enum class Misbehaviour {
    none,
    // Answers TARGETS but closes its connection when asked for any data:
    // an owner that exits in the middle of a read.
    vanishOnDataRequest,
    // Answers nothing at all: a hung program.
    neverAnswer,
  };

  explicit ClipboardOwner(std::map<std::string, std::string> targets,
                          Misbehaviour misbehaviour = Misbehaviour::none,
                          std::string selection = "CLIPBOARD");
  ~ClipboardOwner();

  // Whether it got the clipboard.
  bool started() const { return started_; }
  // Data requests answered, TARGETS not counted.
  int dataRequests() const { return dataRequests_; }
  // Requests of any kind, answered or not.
  int requests() const { return requests_; }
  bool vanished() const { return vanished_; }

 private:
  void run();
  void answer(Display* display, const XSelectionRequestEvent& request);

  std::map<std::string, std::string> targets_;
  Misbehaviour misbehaviour_;
  std::string selection_;
  std::atomic<bool> started_{false};
  std::atomic<bool> ready_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> vanished_{false};
  std::atomic<int> dataRequests_{0};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// The client that owns CLIPBOARD now, or None.
Window clipboardOwnerWindow();

}  // namespace pv::test
