#pragma once

#include <optional>

#include "network/Single.h"
#include "support/qt/EventLoop.h"

namespace pv::test {

// Subscribes and runs the event loop until the outcome arrives (none when
// it does not within the time).
template <typename T>
std::optional<typename Single<T>::Outcome> awaitOutcome(const Single<T>& single,
                                                        int timeoutMs = 5000) {
  std::optional<typename Single<T>::Outcome> outcome;
  single.subscribe([&](typename Single<T>::Outcome result) { outcome.emplace(std::move(result)); });
  waitUntil([&] { return outcome.has_value(); }, timeoutMs);
  return outcome;
}

}  // namespace pv::test
