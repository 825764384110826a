#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/KeySynthesizer.h"

namespace pv {

// Records each posted key with the moment it was posted, and each change of
// the holds on other input and on the session's keys and of stopping other
// programs; can be made to refuse keys and the hold on the session's keys.
class RecordingKeySynthesizer final : public KeySynthesizer {
 public:
  struct Posted {
    int64_t keyCode;
    uint64_t flags;
    bool down;
    std::chrono::steady_clock::time_point at;
  };

  bool postKey(int64_t keyCode, uint64_t flags, bool down) override;
  void holdOtherInput(bool hold) override;
  void stopOtherPrograms(bool stop) override;
  bool holdSessionKeys() override;
  void releaseSessionKeys() override;

  // A change of the hold, with the number of keys posted before it.
  struct Hold {
    bool held;
    size_t postedBefore;
  };
  std::vector<Hold> holds;
  bool held = false;
  // The same for the session's keys; `heldOtherInput` tells whether the
  // change came under the hold on other input.
  struct SessionHold {
    bool held;
    size_t postedBefore;
    bool heldOtherInput;
  };
  std::vector<SessionHold> sessionHolds;
  // The same for stopping other programs.
  std::vector<Hold> stops;
  bool stopped = false;
  bool sessionKeysHeld = false;
  bool refuseSessionHold = false;

  std::vector<Posted> posted;
  // How often the key went down.
  int presses(int64_t keyCode) const;
  // Asked before each key; false refuses it (nothing is recorded).
  std::function<bool(int64_t keyCode, bool down)> accept;
  // Runs after each recorded key.
  std::function<void(const Posted&)> onPost;
};

}  // namespace pv
