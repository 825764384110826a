#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pv::e2e {

// A helper program that answers one JSON line for each line it is sent.
class LineHelper {
 public:
  LineHelper(const std::string& program, const QStringList& arguments);
  ~LineHelper();
  // Its answer, or none when it gave none within the time.
  std::optional<QJsonObject> ask(const std::string& line, int timeoutMs = 10000);
  // The same in two steps, for an answer that comes later.
  bool send(const std::string& line);
  std::optional<QJsonObject> answer(int timeoutMs = 10000);

 private:
  QProcess process_;
};

// An application from Debian running in the test session, typed into as a
// user would, and what its editor shows read back as text.
class DesktopApp {
 public:
  virtual ~DesktopApp();

  const std::string& name() const { return name_; }
  const std::string& window() const { return window_; }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  long pid() const { return long(process_.processId()); }

  // Starts it and waits for its window; false when none came.
  bool start(int timeoutMs = 60000);
  // Gives its window the focus; true once it has it.
  bool focus();
  // What its editor shows; none when it cannot be read now.
  virtual std::optional<std::string> text() = 0;
  // Empties its editor, or begins a new place to type into; true once the
  // editor shows nothing there.
  virtual bool clear() = 0;
  // Until the text satisfies the condition; the text last read.
  std::string waitFor(const std::function<bool(const std::string&)>& condition, int timeoutMs);
  // The text once it has not changed for quietMs.
  std::string settled(int quietMs = 700, int timeoutMs = 8000);

  // Starts watching the text for the needle, as often as it can be read,
  // until awaitedAt(); nothing else may read the text meanwhile. False
  // where the text cannot be watched.
  virtual bool awaitText(const std::string& needle);
  // The monotonic milliseconds (now()'s) when the text first held it.
  std::optional<double> awaitedAt(int timeoutMs = 12000);

  // Focuses and empties it, then types the text at delayMs per key; the
  // text once it holds `awaited` and has stopped changing.
  std::string typeAndSettle(const std::string& typed, int delayMs, const std::string& awaited,
                            int timeoutMs = 15000);

 protected:
  DesktopApp(std::string name, std::string program, QStringList arguments, std::string windowClass);
  // After the window has appeared: what the application needs before the
  // first keys (its reader connected, a document open).
  virtual bool ready() { return true; }

  std::string name_;
  std::string program_;
  QStringList arguments_;
  // A pattern of the window's WM_CLASS, for xdotool.
  std::string windowClass_;
  std::string window_;
  // Its XDG settings, data and cache folders.
  std::string settings_;
  QProcess process_;
  // The helper watching for a needle.
  LineHelper* awaiting_ = nullptr;
};

// mousepad, a GTK 3 editor, read over the accessibility bus.
std::unique_ptr<DesktopApp> gtkEditor();
// A terminal emulator running `cat` into a file: each line typed and ended
// with Return is read from the file. `program` is xterm or xfce4-terminal;
// `windowClass` overrides xterm's class (-class), so that it passes for an
// application the program does not know.
std::unique_ptr<DesktopApp> terminal(const std::string& program,
                                     const std::string& windowClass = "");
// LibreOffice Writer with a new document, read through its UNO bridge; its
// text() also tells the bold text (boldText()).
class Writer;
std::unique_ptr<Writer> writer();

class Writer final : public DesktopApp {
 public:
  Writer();
  ~Writer() override;
  std::optional<std::string> text() override;
  bool clear() override;
  // The bold text of the document, joined; none when it cannot be read.
  std::optional<std::string> boldText();
  // Its document's text portions, for a failure's message.
  std::string describe();
  bool awaitText(const std::string& needle) override;
  // Opens a new document in a window of its own with `open` (keys the test
  // types), which text() reads from then on; true once the window is there
  // and has the focus.
  bool openNewWindow(const std::function<bool()>& open);

 protected:
  bool ready() override;

 private:
  std::string profile_;
  std::string pipe_;
  std::unique_ptr<LineHelper> uno_;
};

}  // namespace pv::e2e
