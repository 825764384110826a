/*
 * Records posted keys and hold or stop changes for tests, logging each change with how many keys
 * had been posted before it.
 */
#include "platform/memory/RecordingKeySynthesizer.h"

namespace pv {

int RecordingKeySynthesizer::presses(int64_t keyCode) const {
  int count = 0;
  // Counts key-down events only; the bool adds as 0 or 1.
  for (const auto& key : posted) count += key.keyCode == keyCode && key.down;
  return count;
}

bool RecordingKeySynthesizer::postKey(int64_t keyCode, uint64_t flags, bool down) {
  // With no accept function set, every key is taken.
  if (accept && !accept(keyCode, down)) return false;
  posted.push_back({keyCode, flags, down, std::chrono::steady_clock::now()});
  if (onPost) onPost(posted.back());
  return true;
}

void RecordingKeySynthesizer::holdOtherInput(bool hold) {
  // Asking for the current state records nothing, so holds lists only real changes.
  if (hold == held) return;
  held = hold;
  holds.push_back({hold, posted.size()});
}

void RecordingKeySynthesizer::stopOtherPrograms(bool stop) {
  if (stop == stopped) return;
  stopped = stop;
  stops.push_back({stop, posted.size()});
}

bool RecordingKeySynthesizer::holdSessionKeys() {
  // A refusal changes no state; a repeated hold returns true without a new record.
  if (refuseSessionHold) return false;
  if (!sessionKeysHeld) {
    sessionKeysHeld = true;
    // Also records whether other input was held at this moment.
    sessionHolds.push_back({true, posted.size(), held});
  }
  return true;
}

void RecordingKeySynthesizer::releaseSessionKeys() {
  if (!sessionKeysHeld) return;
  sessionKeysHeld = false;
  sessionHolds.push_back({false, posted.size(), held});
}

}  // namespace pv
