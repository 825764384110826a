#pragma once

#include <QCoreApplication>
#include <functional>

namespace pv::test {

// The process's application object, made on first use and kept to the end.
QCoreApplication& ensureApplication();

// Runs the event loop until the condition holds or the time is up; true
// when it holds.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

// Runs the event loop for the given time.
void spin(int ms);

}  // namespace pv::test
