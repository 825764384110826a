/*
 * Turns SIGTERM, SIGINT and SIGHUP into QCoreApplication::quit on the main thread. onSignal writes
 * one byte to a nonblocking pipe. A QSocketNotifier on the read end calls drain, which empties the
 * pipe and quits.
 */
#include "app/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pv {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Set before any handler is installed, cleared after the last is removed.
volatile sig_atomic_t writeEnd = -1;

void onSignal(int signal) {
  // errno is saved and restored because write may change it under the interrupted code.
  int saved = errno;
  auto byte = static_cast<unsigned char>(signal);
  // A full pipe holds a quit already.
  [[maybe_unused]] ssize_t written = ::write(writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals() {
  int ends[2];
  // On failure no handler is installed, so the signals keep their default action.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "Cannot watch for SIGTERM: %s; it ends the program at once\n",
                 std::strerror(errno));
    return;
  }
  readEnd_ = ends[0];
  writeEnd = ends[1];
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    if (::sigaction(signal, &action, nullptr) == 0) handled_.push_back(signal);
  }
}

QuitSignals::~QuitSignals() {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int signal : handled_) ::sigaction(signal, &fallback, nullptr);
  notifier_.reset();
  if (readEnd_ < 0) return;
  int end = writeEnd;
  writeEnd = -1;
  ::close(end);
  ::close(readEnd_);
}

void QuitSignals::drain() {
  unsigned char bytes[16];
  // Reads until the nonblocking pipe is empty, so signals that arrive together lead to a single
  // quit.
  while (::read(readEnd_, bytes, sizeof bytes) > 0) {
  }
  QCoreApplication::quit();
}

}  // namespace pv
