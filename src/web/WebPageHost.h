#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QObject>

#include "platform/Expected.h"
#include "web/ScriptMessage.h"
#include "web/ScriptOutcome.h"

class QWebChannel;
class QWebEnginePage;

namespace pv {

class ScriptMessageBridge;

// Hosts one page of the program in QtWebEngine, on the shared profile. The
// page reaches the program through window.webkit.messageHandlers.<name>
// .postMessage(body), which an injected bridge carries over Qt WebChannel to
// the handler registered under that name; the program reaches the page
// through checked script calls that tell a value from a thrown exception,
// a missing function and a page not loaded yet. Main thread only.
class WebPageHost : public QObject {
  Q_OBJECT

 public:
  struct Options {
    // For a page loaded from a file that must talk to servers (the realtime
    // client); every other page keeps it off.
    bool localContentCanAccessRemoteUrls = false;
  };
  using MessageHandler = std::function<void(const ScriptMessage&)>;
  using ScriptCompletion = std::function<void(const ScriptOutcome&)>;

  explicit WebPageHost(QObject* parent = nullptr) : WebPageHost(Options{}, parent) {}
  explicit WebPageHost(Options options, QObject* parent = nullptr);
  ~WebPageHost() override;

  // Starts loading the page file; an error naming the file when it is not
  // there. loadFinished tells when it is done: a page reported loaded has
  // the message bridge in it.
  Status load(const std::filesystem::path& file);
  // Whether the last load finished successfully and the page's renderer
  // process still runs.
  bool isLoaded() const { return loaded_; }

  // Messages posted under `name` go to the handler, on the main thread;
  // messages under names without a handler are dropped.
  void addMessageHandler(const std::string& name, MessageHandler handler);
  void removeMessageHandler(const std::string& name);

  // Evaluates one script expression (a trailing semicolon is allowed) in
  // the page and reports how it ended, always asynchronously and at most
  // once. A script of the form `f(...)` or `a.b.f(...)` ends with
  // missingFunction when that function is not there.
  void evaluate(const std::string& script, ScriptCompletion completion);

  // Destroys the host once the script calls in flight have reported, so
  // that their completions still run after its owner has gone.
  static void release(std::unique_ptr<WebPageHost> host);

  // The page, for a view that shows it; the host keeps ownership.
  QWebEnginePage* page() const { return page_; }

 signals:
  void loadFinished(bool ok);

 private:
  void deliver(const ScriptMessage& message);
  // A script call whose answer comes while this host lives; a released host
  // goes once its last answer is in.
  void runCounted(const QString& script, std::function<void(const QVariant&)> then);
  void confirmBridge();

  QWebEnginePage* page_;
  QWebChannel* channel_;
  ScriptMessageBridge* bridge_;
  std::map<std::string, MessageHandler> handlers_;
  bool loaded_ = false;
  std::filesystem::path file_;
  // Counts the loads begun, so that an answer about an earlier one is
  // dropped.
  int loads_ = 0;
  int bridgeRepairs_ = 0;
  int evaluating_ = 0;
  bool released_ = false;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace pv
