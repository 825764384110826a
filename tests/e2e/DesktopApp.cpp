/*
 * Runs real desktop applications for end-to-end tests and reads back what they show. DesktopApp
 * starts the program with XDG folders of its own, finds its window through xdotool, then calls the
 * subclass's ready() before any typing. The subclasses implement text() and clear() to read and
 * empty the editor, and waitFor, settled and typeAndSettle build on them. GtkEditor and Writer
 * read through a LineHelper child that answers one JSON line per request, while CatTerminal reads
 * the file cat writes. awaitText() leaves a request outstanding on a helper, and awaitedAt()
 * collects its answer once.
 */
#include "DesktopApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "Desktop.h"
#include "support/ShellOutput.h"
#include "support/qt/EventLoop.h"

namespace pv::e2e {
namespace {

std::string readFile(const std::string& path) {
  // A missing or unreadable file gives an empty string.
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string temporaryFolder(const char* prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp fills the six X's in place; without a folder nothing after it can proceed, so the run
  // aborts.
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

}  // namespace

LineHelper::LineHelper(const std::string& program, const QStringList& arguments) {
  // Only stderr is forwarded; stdout stays readable as the helper's answers.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QString::fromStdString(program), arguments);
  // A failed start is not reported here; send() later finds the process not running and returns
  // false.
  process_.waitForStarted(5000);
}

LineHelper::~LineHelper() {
  // Closing stdin gives the helper end of input; it is killed only if it has not exited 2 s later.
  process_.closeWriteChannel();
  if (!process_.waitForFinished(2000)) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

std::optional<QJsonObject> LineHelper::ask(const std::string& line, int timeoutMs) {
  if (!send(line)) return std::nullopt;
  return answer(timeoutMs);
}

bool LineHelper::send(const std::string& line) {
  // Refuses to write to a process that never started or has already exited.
  if (process_.state() != QProcess::Running) return false;
  process_.write(QByteArray::fromStdString(line + "\n"));
  return process_.waitForBytesWritten(5000);
}

std::optional<QJsonObject> LineHelper::answer(int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // Polls in 50 ms slices, processing events in between, until a whole line is there. It gives up
  // on timeout or once the helper has exited.
  while (!process_.canReadLine()) {
    if (timer.elapsed() > timeoutMs || process_.state() != QProcess::Running) return std::nullopt;
    process_.waitForReadyRead(50);
    QCoreApplication::processEvents();
  }
  // Only one line is taken; an answer that is not a JSON object counts as none.
  QJsonDocument answer = QJsonDocument::fromJson(process_.readLine());
  if (!answer.isObject()) return std::nullopt;
  return answer.object();
}

DesktopApp::DesktopApp(std::string name, std::string program, QStringList arguments,
                       std::string windowClass)
    : name_(std::move(name)),
      program_(std::move(program)),
      arguments_(std::move(arguments)),
      windowClass_(std::move(windowClass)),
      settings_(temporaryFolder("pv-e2e-app-")) {
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The application's stdout is discarded, while its stderr goes to the test's.
  process_.setStandardOutputFile(QProcess::nullDevice());
  // Settings and sessions of its own: what an earlier run left (a session
  // to restore, say) would greet it with a dialog.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    // For example, XDG_CONFIG_HOME becomes the settings folder plus /XDG_CONFIG_HOME.
    environment.insert(name, QString::fromStdString(settings_ + "/" + name));
  }
  process_.setProcessEnvironment(environment);
}

DesktopApp::~DesktopApp() {
  // It is asked to end first and killed only if it lingers; the settings folder is removed either
  // way, ignoring errors.
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(settings_, ec);
}

bool DesktopApp::start(int timeoutMs) {
  process_.start(QString::fromStdString(program_), arguments_);
  if (!process_.waitForStarted(5000)) return false;
  bool shown = test::waitUntil(
      [&] {
        // With several matching windows, the last one listed is kept.
        window_ = test::shellOutput("xdotool search --onlyvisible --class " +
                                    e2e::quoted(windowClass_) + " 2>/dev/null | tail -n 1");
        return !window_.empty();
      },
      timeoutMs);
  // ready() runs only once a window was found, so the subclasses' readers start against an
  // application that is up.
  return shown && ready();
}

bool DesktopApp::focus() {
  if (window_.empty()) return false;
  // Up to three activation attempts, each waiting 2 s for xdotool to report the window as active.
  for (int attempt = 0; attempt < 3; ++attempt) {
    xdo::activate(window_);
    if (test::waitUntil([&] { return xdo::activeWindow() == window_; }, 2000)) return true;
  }
  return false;
}

std::string DesktopApp::waitFor(const std::function<bool(const std::string&)>& condition,
                                int timeoutMs) {
  std::string last;
  QElapsedTimer sinceRead;
  bool read = false;
  test::waitUntil(
      [&] {
        // Reading goes through another process: not on every turn of the loop.
        if (read && sinceRead.elapsed() < 50) return false;
        read = true;
        sinceRead.restart();
        // A failed read keeps the previous text, so the condition sees the last known value.
        if (std::optional<std::string> now = text()) last = *now;
        return condition(last);
      },
      timeoutMs);
  // Returned whether or not the condition was met in time; callers check it themselves, as clear()
  // does with empty().
  return last;
}

std::string DesktopApp::settled(int quietMs, int timeoutMs) {
  QElapsedTimer total, quiet;
  total.start();
  quiet.start();
  std::string last = text().value_or("");
  // With the defaults, text that changes at 0.3 s and then holds returns at about 1 s, while text
  // that keeps changing returns after 8 s with its latest value.
  while (total.elapsed() < timeoutMs) {
    test::spin(50);
    // A failed read counts as unchanged.
    std::string now = text().value_or(last);
    if (now != last) {
      last = now;
      quiet.restart();
    } else if (quiet.elapsed() >= quietMs) {
      break;
    }
  }
  return last;
}

// Plain applications cannot be watched, so awaitedAt() afterwards finds no helper.
bool DesktopApp::awaitText(const std::string&) { return false; }

std::optional<double> DesktopApp::awaitedAt(int timeoutMs) {
  // The helper is taken and cleared, so each awaitText() yields at most one awaitedAt() answer.
  LineHelper* helper = std::exchange(awaiting_, nullptr);
  std::optional<QJsonObject> answer = helper ? helper->answer(timeoutMs) : std::nullopt;
  // The answer must carry "t"; anything else, including a timeout, gives none.
  if (!answer || !answer->contains("t")) return std::nullopt;
  return answer->value("t").toDouble();
}

std::string DesktopApp::typeAndSettle(const std::string& typed, int delayMs,
                                      const std::string& awaited, int timeoutMs) {
  // Failures come back as a parenthesised message in place of the text, so a comparison fails and
  // shows the reason.
  if (!focus()) return "(" + name_ + " took no focus)";
  if (!clear()) return "(" + name_ + " could not be emptied)";
  // The typing's own result is not checked; the waits that follow show what arrived.
  xdo::type(typed, delayMs);
  waitFor([&](const std::string& now) { return now.find(awaited) != std::string::npos; },
          timeoutMs);
  // Waits for quiet even after the awaited text appears, so late changes are included.
  return settled();
}

namespace {

class GtkEditor final : public DesktopApp {
 public:
  GtkEditor() : DesktopApp("mousepad", "mousepad", {"--disable-server"}, "^Mousepad$") {}

  std::optional<std::string> text() override {
    // The reader finds the editor by its process ID.
    std::optional<QJsonObject> answer = reader_->ask(std::to_string(pid()));
    if (!answer || !answer->contains("text")) return std::nullopt;
    return answer->value("text").toString().toStdString();
  }

  bool clear() override {
    if (!xdo::key("ctrl+a BackSpace")) return false;
    // True only if select-all and delete left nothing within 3 s.
    return waitFor([](const std::string& now) { return now.empty(); }, 3000).empty();
  }

  bool awaitText(const std::string& needle) override {
    // The request is sent without waiting; awaitedAt() reads the answer later.
    if (!reader_->send("await " + std::to_string(pid()) + " " + needle)) return false;
    awaiting_ = reader_.get();
    return true;
  }

 protected:
  bool ready() override {
    // The reader starts only now, once the window exists, so pid() names a running editor.
    reader_ = std::make_unique<LineHelper>(PV_ATSPI_TEXT, QStringList{});
    // Its text joins the accessibility bus a moment after the window shows.
    return test::waitUntil([&] { return text().has_value(); }, 15000);
  }

 private:
  std::unique_ptr<LineHelper> reader_;
};

class CatTerminal final : public DesktopApp {
 public:
  CatTerminal(const std::string& program, const std::string& windowClass, std::string file)
      : DesktopApp(program, program, argumentsFor(program, windowClass, file),
                   windowClass.empty() ? classOf(program) : "^" + windowClass + "$"),
        file_(std::move(file)) {}

  ~CatTerminal() override {
    std::error_code ec;
    // The file sits in a folder of its own made by terminal(), so the whole folder is removed.
    std::filesystem::remove_all(std::filesystem::path(file_).parent_path(), ec);
  }

  // The lines ended since the last clear.
  std::optional<std::string> text() override {
    std::string all = readFile(file_);
    // If the file has shrunk below from_, the text is empty rather than out of range.
    return all.size() >= from_ ? all.substr(from_) : std::string();
  }

  bool clear() override {
    // Nothing is deleted; later reads just skip what the file already held.
    from_ = readFile(file_).size();
    return true;
  }

 protected:
  bool ready() override {
    // cat has opened the file once it exists.
    return test::waitUntil([&] { return std::filesystem::exists(file_); }, 10000);
  }

 private:
  static std::string classOf(const std::string& program) {
    // Any program other than xterm is taken to be xfce4-terminal.
    return program == "xterm" ? "^XTerm$" : "^Xfce4-terminal$";
  }

  static QStringList argumentsFor(const std::string& program, const std::string& windowClass,
                                  const std::string& file) {
    // exec lets cat replace the shell, and the file name is shell-quoted inside the sh -c command.
    QString command = QString::fromStdString("exec cat > " + e2e::quoted(file));
    if (program == "xterm") {
      QStringList arguments;
      if (!windowClass.empty()) {
        QString name = QString::fromStdString(windowClass);
        // For example, windowClass "Foo" gives -name foo -class Foo, and the constructor matches
        // the window with ^Foo$.
        arguments << "-name" << name.toLower() << "-class" << name;
      }
      return arguments << "-e"
                       << "sh"
                       << "-c" << command;
    }
    return {"--disable-server", "-x", "sh", "-c", command};
  }

  std::string file_;
  size_t from_ = 0;
};

}  // namespace

std::unique_ptr<DesktopApp> gtkEditor() { return std::make_unique<GtkEditor>(); }

std::unique_ptr<DesktopApp> terminal(const std::string& program, const std::string& windowClass) {
  // Each terminal gets a fresh folder; cat creates the file itself.
  return std::make_unique<CatTerminal>(program, windowClass,
                                       temporaryFolder("pv-e2e-terminal-") + "/typed");
}

std::unique_ptr<Writer> writer() { return std::make_unique<Writer>(); }

namespace {

// A profile of its own, without the first start's dialogs that would take
// the focus from the document.
std::string writerProfile() {
  std::string folder = temporaryFolder("pv-e2e-writer-");
  std::filesystem::create_directories(folder + "/user");
  std::ofstream(folder + "/user/registrymodifications.xcu")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop "
         "oor:name=\"ShowTipOfTheDay\" oor:op=\"fuse\"><value>false</value></prop></item>\n"
         "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"FirstRun\" "
         "oor:op=\"fuse\"><value>false</value></prop></item>\n"
         "<item oor:path=\"/org.openoffice.Setup/Office\"><prop "
         "oor:name=\"ooSetupInstCompleted\" oor:op=\"fuse\"><value>true</value></prop></item>\n"
         "</oor:items>\n";
  return folder;
}

}  // namespace

Writer::Writer()
    : DesktopApp("LibreOffice Writer", "soffice", {}, "^libreoffice-writer$"),
      profile_(writerProfile()),
      pipe_("pv-e2e-writer-" + std::to_string(::getpid())) {
  // Set here rather than through the base constructor, because profile_ and pipe_ are only
  // initialised after the base is built.
  arguments_ = {
      QString::fromStdString("-env:UserInstallation=file://" + profile_),
      "--norestore",
      "--nologo",
      "--nolockcheck",
      "--writer",
      QString::fromStdString("--accept=pipe,name=" + pipe_ + ";urp;StarOffice.ComponentContext")};
}

Writer::~Writer() {
  // The bridge helper is closed before the office is ended.
  uno_.reset();
  if (process_.state() != QProcess::NotRunning) {
    // soffice's launcher ends with the office it started.
    test::shellOutput("pkill -TERM -f " + e2e::quoted("UserInstallation=file://" + profile_));
    process_.waitForFinished(10000);
  }
  std::error_code ec;
  std::filesystem::remove_all(profile_, ec);
}

bool Writer::ready() {
  uno_ =
      std::make_unique<LineHelper>(PV_WRITER_DOCUMENT, QStringList{QString::fromStdString(pipe_)});
  // Allows up to 60 s until the first text read succeeds.
  return test::waitUntil([&] { return text().has_value(); }, 60000);
}

std::optional<std::string> Writer::text() {
  std::optional<QJsonObject> answer = uno_ ? uno_->ask("text") : std::nullopt;
  if (!answer || !answer->contains("text")) return std::nullopt;
  return answer->value("text").toString().toStdString();
}

std::optional<std::string> Writer::boldText() {
  // Sends the same request as text() but picks the bold field.
  std::optional<QJsonObject> answer = uno_ ? uno_->ask("text") : std::nullopt;
  if (!answer || !answer->contains("bold")) return std::nullopt;
  return answer->value("bold").toString().toStdString();
}

std::string Writer::describe() {
  std::optional<QJsonObject> answer = uno_ ? uno_->ask("text") : std::nullopt;
  if (!answer) return "";
  // An answer without portions yields the JSON of an empty array.
  return QJsonDocument(answer->value("portions").toArray())
      .toJson(QJsonDocument::Compact)
      .toStdString();
}

bool Writer::awaitText(const std::string& needle) {
  if (!uno_ || !uno_->send("await " + needle)) return false;
  awaiting_ = uno_.get();
  return true;
}

bool Writer::openNewWindow(const std::function<bool()>& open) {
  // A window counts as new only when its ID differs from the one before and it has the focus.
  std::string before = window_;
  if (!open()) return false;
  return test::waitUntil(
      [&] {
        // window_ is overwritten on every turn, so after a timeout it holds the last search's
        // result.
        window_ = test::shellOutput("xdotool search --onlyvisible --class " +
                                    e2e::quoted(windowClass_) + " 2>/dev/null | tail -n 1");
        return !window_.empty() && window_ != before && xdo::activeWindow() == window_;
      },
      20000);
}

bool Writer::clear() {
  std::optional<QJsonObject> answer = uno_ ? uno_->ask("clear") : std::nullopt;
  // The helper must confirm with ok true before the text is awaited as empty.
  if (!answer || !answer->value("ok").toBool()) return false;
  return waitFor([](const std::string& now) { return now.empty(); }, 3000).empty();
}

}  // namespace pv::e2e
