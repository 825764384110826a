#include "RoadSession.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Desktop.h"
#include "Popover.h"
#include "model/store/Database.h"
#include "support/qt/EventLoop.h"

namespace pv::e2e {
namespace {

void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

std::string origin(const std::string& base) {
  QUrl url(QString::fromStdString(base));
  return "http://" + url.host().toStdString() + ":" + std::to_string(url.port(80));
}

// The backend's line once its notes are in the emulator.
constexpr const char* kSeeded = "notes into the emulator";
// What the backend writes for each address it listens on.
constexpr const char* kServing = "serving on ";

}  // namespace

std::string RoadSession::apiBase() { return PV_DEVELOPMENT_API_BASE; }
std::string RoadSession::webBase() { return PV_DEVELOPMENT_WEB_BASE; }

std::string RoadSession::emulatorHost() const {
  if (!emulator_.empty()) return emulator_;
  const char* host = std::getenv("FIRESTORE_EMULATOR_HOST");
  return host ? host : "";
}

void RoadSession::useEmulator(const std::string& hostPort) {
  emulator_ = hostPort;
  environment_.insert("FIRESTORE_EMULATOR_HOST", QString::fromStdString(hostPort));
}

std::string RoadSession::projectId() {
  std::ifstream file(PV_CLOUD_SERVICES);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto json = jsonread::parse(text);
  return json ? jsonread::string(*json, "projectId").value_or("") : "";
}

RoadSession::RoadSession() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pravik-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  home_ = pattern;
  // The store exists before the program starts: two processes creating its
  // tables at once would make the later one fail to open it.
  sharedRealm();
  auto loaded = devbackend::loadSampleData(PV_SAMPLE_DATA);
  if (!loaded) std::abort();
  sample_ = loaded.value();

  for (const char* dir : {"config", "runtime", "local/share/applications"})
    std::filesystem::create_directories(home_ + "/" + dir);
  std::filesystem::permissions(home_ + "/runtime", std::filesystem::perms::owner_all);

  // The default browser, both ways xdg-open and Qt look it up.
  writeFile(home_ + "/local/share/applications/pv-e2e-browser.desktop",
            "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" +
                std::string(PV_STAND_IN_BROWSER) +
                " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n");
  writeFile(home_ + "/config/mimeapps.list",
            "[Default Applications]\nx-scheme-handler/http=pv-e2e-browser.desktop\n"
            "x-scheme-handler/https=pv-e2e-browser.desktop\ntext/html=pv-e2e-browser.desktop\n");

  environment_ = QProcessEnvironment::systemEnvironment();
  auto set = [&](const char* name, const std::string& value) {
    environment_.insert(name, QString::fromStdString(value));
  };
  set("HOME", home_);
  set("XDG_CONFIG_HOME", home_ + "/config");
  set("XDG_DATA_HOME", home_ + "/local/share");
  set("XDG_RUNTIME_DIR", home_ + "/runtime");
  set("BROWSER", PV_STAND_IN_BROWSER);
  set("PV_E2E_BROWSER_LOG", home_ + "/browser.log");
  // The same documents folder as this process (see the class comment).
  set("XDG_DOCUMENTS_DIR", std::getenv("XDG_DOCUMENTS_DIR"));
  set("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // The popover is read and pressed through the accessibility bus.
  set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
}

RoadSession::~RoadSession() {
  if (program_) quitProgram();
  stopBackend();
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

bool RoadSession::startBackend(const std::string& dataPath) {
  backend_ = std::make_unique<QProcess>();
  backend_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  backend_->setStandardOutputFile(QString::fromStdString(home_ + "/backend.log"),
                                  QIODevice::Append);
  QStringList arguments{"--data",   QString::fromStdString(dataPath),
                        "--listen", QString::fromStdString(origin(apiBase())),
                        "--listen", QString::fromStdString(origin(webBase()))};
  if (!emulatorHost().empty()) {
    arguments << "--firestore" << QString::fromStdString(emulatorHost()) << "--project"
              << QString::fromStdString(projectId());
  }
  seedsBeforeStart_ = backendRequests(kSeeded);
  const size_t servingBefore = backendRequests(kServing);
  backend_->start(PV_DEVBACKEND_PATH, arguments);
  if (!backend_->waitForStarted(5000)) return false;
  // Up once it serves and answers; down at once when a port is taken. The
  // answer alone may come from another backend holding the port.
  std::string probe = "curl -fs -o /dev/null --max-time 1 " + quoted(origin(apiBase()) + "/");
  return test::waitUntil(
             [&] {
               return backend_->state() != QProcess::Running ||
                      (backendRequests(kServing) > servingBefore && run(probe));
             },
             10000) &&
         backend_->state() == QProcess::Running;
}

bool RoadSession::waitForNotesInEmulator(int timeoutMs) const {
  return test::waitUntil(
             [&] { return !backendRunning() || backendRequests(kSeeded) > seedsBeforeStart_; },
             timeoutMs) &&
         backendRunning();
}

void RoadSession::stopBackend() {
  if (!backend_) return;
  backend_->terminate();
  if (!backend_->waitForFinished(3000)) {
    backend_->kill();
    backend_->waitForFinished(3000);
  }
  backend_.reset();
}

size_t RoadSession::backendRequests(const std::string& pathPart) const {
  std::ifstream log(home_ + "/backend.log");
  size_t count = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find(pathPart) != std::string::npos) ++count;
  return count;
}

bool RoadSession::backendRunning() const {
  return backend_ && backend_->state() == QProcess::Running;
}

bool RoadSession::startProgram(const QStringList& arguments) {
  program_ = std::make_unique<QProcess>();
  program_->setProcessEnvironment(environment_);
  program_->setProcessChannelMode(QProcess::ForwardedChannels);
  program_->start(PV_PRAVIK_PATH, arguments);
  return program_->waitForStarted(5000);
}

long RoadSession::programPid() const { return program_ ? long(program_->processId()) : 0; }

std::optional<QRect> RoadSession::waitForTrayIcon(int timeoutMs) {
  // The icon is a child of trayer's window once embedded.
  std::optional<QRect> icon;
  test::waitUntil(
      [&] {
        for (const auto& window : xdo::windowsOf(programPid())) {
          auto place = xdo::geometry(window);
          if (place && place->width() < 64 && place->height() < 64 && place->top() < 40) {
            icon = place;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return icon;
}

void RoadSession::killProgram() {
  if (!program_) return;
  ::kill(pid_t(program_->processId()), SIGKILL);
  program_->waitForFinished(5000);
  program_.reset();
}

bool RoadSession::quitProgram() {
  if (!program_) return true;
  program_->terminate();
  bool ended = program_->waitForFinished(5000);
  if (!ended) {
    program_->kill();
    program_->waitForFinished(3000);
  }
  program_.reset();
  return ended;
}

std::string RoadSession::browserLog() const {
  std::ifstream file(home_ + "/browser.log");
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace pv::e2e

namespace pv::e2e {

bool RoadSession::openPopover(const std::string& expected) {
  auto shown = [&](int timeoutMs) {
    return test::waitUntil([&] { return popover::shows(programPid(), expected); }, timeoutMs);
  };
  // A start or a sign-in opens the popover by itself, seconds late on a
  // loaded machine; a click on the icon as it opens shuts it again, so the
  // icon is clicked again until the popover stays.
  if (shown(5000)) return true;
  for (int click = 0; click < 3; ++click) {
    auto icon = waitForTrayIcon(3000);
    if (!icon) return false;
    xdo::click(icon->center().x(), icon->center().y());
    if (shown(5000)) return true;
  }
  return false;
}

bool RoadSession::press(const std::string& button) {
  // The accessibility bus answers slowly on a loaded machine; a press that
  // found no button pressed nothing and may be tried again.
  return test::waitUntil([&] { return popover::press(programPid(), button); }, 5000);
}

bool RoadSession::signIn() {
  size_t followed = 0;
  for (size_t at = 0; (at = browserLog().find("followed the callback", at)) != std::string::npos;
       ++at)
    ++followed;
  if (!openPopover("Login") || !press("Login")) return false;
  return test::waitUntil(
      [&] {
        size_t now = 0;
        std::string log = browserLog();
        for (size_t at = 0; (at = log.find("followed the callback", at)) != std::string::npos; ++at)
          ++now;
        return now > followed;
      },
      15000);
}

bool RoadSession::signOut() {
  if (!openPopover("Logout") || !press("Logout")) return false;
  return test::waitUntil([&] { return popover::shows(programPid(), "Login"); }, 5000);
}

}  // namespace pv::e2e
