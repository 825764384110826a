#include "support/firestore/FirestoreEmulatorProcess.h"

#include <signal.h>
#include <unistd.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "support/qt/EventLoop.h"

namespace pv::test {
namespace {

uint16_t freePort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
  return server.serverPort();
}

bool answers(uint16_t port) {
  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> reply(
      manager.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/").arg(port)))));
  waitUntil([&] { return reply->isFinished(); }, 2000);
  return reply->isFinished() && reply->error() == QNetworkReply::NoError;
}

}  // namespace

FirestoreEmulatorProcess::~FirestoreEmulatorProcess() { stop(); }

bool FirestoreEmulatorProcess::start(uint16_t port) {
  ensureApplication();
  stop();
  port_ = port ? port : freePort();
  if (port_ == 0) return false;
  process_ = std::make_unique<QProcess>();
  // A pipe nobody reads would stall the emulator once it fills.
  logPath_ = (std::filesystem::temp_directory_path() /
              ("firestore-emulator-" + std::to_string(port_) + ".log"))
                 .string();
  process_->setProcessChannelMode(QProcess::MergedChannels);
  process_->setStandardOutputFile(QString::fromStdString(logPath_));
  process_->setChildProcessModifier([] { setsid(); });
  process_->start("gcloud", {"emulators", "firestore", "start",
                             QString("--host-port=127.0.0.1:%1").arg(port_)});
  if (process_->waitForStarted(10000)) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && process_->state() == QProcess::Running) {
      if (answers(port_)) return true;
      spin(100);
    }
  }
  std::ifstream log(logPath_);
  std::cerr << "The Firestore emulator did not start on port " << port_ << ":\n" << log.rdbuf();
  stop();
  return false;
}

void FirestoreEmulatorProcess::stop() {
  if (!process_) return;
  pid_t group = static_cast<pid_t>(process_->processId());
  if (group > 0) {
    ::kill(-group, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      // Reap gcloud first: its zombie would keep the group alive.
      if (process_->state() != QProcess::NotRunning) {
        process_->waitForFinished(100);
      } else if (::kill(-group, 0) != 0) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    ::kill(-group, SIGKILL);
  }
  process_->waitForFinished(5000);
  process_.reset();
  std::error_code error;
  if (!logPath_.empty()) std::filesystem::remove(logPath_, error);
}

}  // namespace pv::test
