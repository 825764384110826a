/*
 * Keeps the clock time of the last begin, so a callback is accepted within the lifetime after it,
 * until end clears it.
 */
#include "auth/PendingSignIn.h"

#include "platform/Services.h"

namespace pv {

PendingSignIn& PendingSignIn::shared() {
  static PendingSignIn instance;
  return instance;
}

void PendingSignIn::begin() { startedAt_ = services::clock().now(); }

bool PendingSignIn::isPending() const {
  if (!startedAt_) return false;
  double elapsed = services::clock().now() - *startedAt_;
  // A negative elapsed time also refuses the callback. For example, begun at 100, it is still
  // pending at 1000 (900 ≤ 900) and no longer pending at 1001.
  return elapsed >= 0 && elapsed <= kLifetimeSeconds;
}

void PendingSignIn::end() { startedAt_.reset(); }

}  // namespace pv
