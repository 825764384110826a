#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <functional>
#include <optional>

#include "network/Single.h"

namespace pv::test {

// The process's application object, made on first use and kept to the end.
QCoreApplication& ensureApplication();

// Runs the event loop until the condition holds or the time is up; true
// when it holds.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

// Runs the event loop for the given time.
void spin(int ms);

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
