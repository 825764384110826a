#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <memory>
#include <optional>
#include <string>

#include "devbackend/SampleData.h"

namespace pv::e2e {

// What the whole road needs around the real program: a throwaway home whose
// default browser is the stand-in browser, the development backend on the
// build's development bases (writing its notes into the session's Firestore
// emulator), and the program itself. The program shares this process's
// documents folder, so the tests read its store through the model.
class RoadSession {
 public:
  RoadSession();
  ~RoadSession();

  static std::string apiBase();
  static std::string webBase();
  // The session's emulator, or the one set with useEmulator; empty without one.
  std::string emulatorHost() const;
  void useEmulator(const std::string& hostPort);
  static std::string projectId();  // of resources/cloud-services.json

  const devbackend::SampleData& sample() const { return sample_; }
  const std::string& home() const { return home_; }
  QProcessEnvironment& environment() { return environment_; }

  // Serves the sample data, or the data set of another file.
  bool startBackend(const std::string& dataPath = PV_SAMPLE_DATA);
  void stopBackend();
  bool backendRunning() const;
  // Until the backend last started has written its notes into the emulator.
  // It answers before that, and its write replaces whatever was written
  // there meanwhile.
  bool waitForNotesInEmulator(int timeoutMs = 30000) const;
  // How many requests the backend logged whose path holds the text.
  size_t backendRequests(const std::string& pathPart) const;

  // Starts the program; false when it does not come up within the time.
  bool startProgram(const QStringList& arguments = {});
  // Waits until its tray icon is embedded; the icon's place on screen.
  std::optional<QRect> waitForTrayIcon(int timeoutMs = 20000);
  void killProgram();  // SIGKILL, as a crash
  bool quitProgram();  // SIGTERM and wait
  QProcess* program() { return program_.get(); }
  long programPid() const;

  // The lines the stand-in browser wrote.
  std::string browserLog() const;

  // The popover, opened with a click on the tray icon unless it shows the
  // name already.
  bool openPopover(const std::string& expected);
  // Presses the popover's button of that name.
  bool press(const std::string& button);
  // "Login" in the popover, through the bridge, until the callback is taken.
  bool signIn();
  bool signOut();

 private:
  std::string home_;
  std::string emulator_;
  devbackend::SampleData sample_;
  QProcessEnvironment environment_;
  std::unique_ptr<QProcess> backend_;
  std::unique_ptr<QProcess> program_;
  size_t seedsBeforeStart_ = 0;
};

}  // namespace pv::e2e
