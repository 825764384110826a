#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pv::test {

// Another X client that pastes: converts a selection to one target from a
// thread and connection of its own and reads the answer, large ones by
// INCR, as a target application would. With the focus it is the focused
// application (its own window mapped and focused first); it may take each
// INCR chunk only after a pause, or vanish in the middle.
class SelectionRequestor {
 public:
  struct Options {
    bool takeFocus = false;
    // Before each INCR chunk is taken.
    int chunkPauseMs = 0;
    // Closes its connection after taking this many chunks; -1 never.
    int vanishAfterChunks = -1;
    // Takes no more chunks after this many, but stays; -1 never.
    int stallAfterChunks = -1;
  };

  explicit SelectionRequestor(Options options);
  SelectionRequestor() : SelectionRequestor(Options{}) {}
  ~SelectionRequestor();

  // Whether it has the focus (with takeFocus), once started.
  bool ready() const { return ready_; }
  bool focused() const { return focused_; }

  // Starts one read; returns at once. `selection` is "CLIPBOARD" or "PRIMARY".
  void read(const std::string& target, const std::string& selection = "CLIPBOARD");
  bool done() const { return done_; }
  // The bytes read, or none when the owner refused or the read failed.
  std::optional<std::string> bytes() const;
  bool wentByIncr() const { return incr_; }
  // Chunks taken so far, the empty last one included.
  int chunksTaken() const { return chunks_; }
  // When it began to take the last chunk it took (steady clock).
  std::chrono::steady_clock::time_point lastTakeBegan() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(lastTakeBegan_.load()));
  }

 private:
  void run();

  Options options_;
  std::thread thread_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> focused_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> incr_{false};
  std::atomic<int> chunks_{0};
  std::atomic<std::chrono::steady_clock::rep> lastTakeBegan_{0};
  mutable std::mutex mutex_;
  std::string target_;
  std::string selection_;
  bool requested_ = false;
  std::optional<std::string> bytes_;
};

}  // namespace pv::test
