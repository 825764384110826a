#pragma once

#include <QProcess>
#include <cstdint>
#include <memory>
#include <string>

namespace pv::test {

// A Firestore emulator of one test's own, for tests that take it away and
// bring it back. It runs in a process group of its own, which stop() ends
// whole: ending gcloud alone leaves its Java child serving the port.
class FirestoreEmulatorProcess {
 public:
  FirestoreEmulatorProcess() = default;
  ~FirestoreEmulatorProcess();
  FirestoreEmulatorProcess(const FirestoreEmulatorProcess&) = delete;
  FirestoreEmulatorProcess& operator=(const FirestoreEmulatorProcess&) = delete;

  // Starts on the port (a free one when 0) and waits until it answers.
  bool start(uint16_t port = 0);
  void stop();

  uint16_t port() const { return port_; }
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::unique_ptr<QProcess> process_;
  uint16_t port_ = 0;
  std::string logPath_;
};

}  // namespace pv::test
