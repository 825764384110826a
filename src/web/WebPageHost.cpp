#include "web/WebPageHost.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "model/document/JsonReader.h"
#include "web/CheckedScript.h"
#include "web/ScriptMessageBridge.h"
#include "web/WebEngineSetup.h"

namespace pv {

namespace {

constexpr const char* kBridgeObject = "pvScriptMessages";

// Gives every page the message handlers its script expects. Messages posted
// before the channel is up are queued and sent once it is.
const char* kBridgeScript = R"JS(
(function () {
  var bridge = null;
  var waiting = [];
  function post(name, body) {
    var message = [String(name), body === undefined ? null : body];
    if (bridge) bridge.postMessage(message[0], message[1]);
    else waiting.push(message);
  }
  var handlers = new Proxy({}, {
    get: function (target, name) {
      if (typeof name !== 'string') return undefined;
      return { postMessage: function (body) { post(name, body); } };
    }
  });
  window.webkit = window.webkit || {};
  Object.defineProperty(window.webkit, 'messageHandlers', { value: handlers });
  function connect() {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.pvScriptMessages;
      waiting.forEach(function (m) { bridge.postMessage(m[0], m[1]); });
      waiting = [];
    });
  }
  if (typeof qt !== 'undefined' && qt.webChannelTransport) connect();
  else document.addEventListener('DOMContentLoaded', connect);
})();
)JS";

// Whether the bridge above ran in the page now loaded.
constexpr const char* kBridgeProbe = "Boolean(window.webkit && window.webkit.messageHandlers)";
// A page loaded again as its renderer dies can come up without the scripts
// above: QtWebEngine sends them down the dead renderer's channel until it
// has seen that channel close, and later loads of the same frame never get
// them. Inserted again, they go to the live one.
constexpr int kBridgeRepairs = 3;

QWebEngineScript userScript(const QString& name, const QString& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

nlohmann::json toJson(const QJsonValue& value) {
  // QJsonDocument holds arrays and objects only: wrap the value in one.
  QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  auto parsed = jsonread::parse(std::string_view(text.constData(), text.size()));
  return parsed && parsed->is_array() && !parsed->empty() ? (*parsed)[0] : nlohmann::json();
}

}  // namespace

WebPageHost::WebPageHost(Options options, QObject* parent)
    : QObject(parent),
      page_(new QWebEnginePage(sharedWebProfile(), this)),
      channel_(new QWebChannel(this)),
      bridge_(new ScriptMessageBridge(
          [this](const QString& name, const QJsonValue& body) {
            deliver({name.toStdString(), toJson(body)});
          },
          this)) {
  auto* settings = page_->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                         options.localContentCanAccessRemoteUrls);
  // The pages are self-contained; none reads other files.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);

  channel_->registerObject(kBridgeObject, bridge_);
  page_->setWebChannel(channel_, QWebEngineScript::MainWorld);

  QFile channelScript(":/qtwebchannel/qwebchannel.js");
  if (channelScript.open(QIODevice::ReadOnly)) {
    page_->scripts().insert(
        userScript("pv-qwebchannel", QString::fromUtf8(channelScript.readAll())));
  } else {
    qWarning("The Qt WebChannel script is missing; pages cannot post messages");
  }
  page_->scripts().insert(userScript("pv-message-bridge", QString::fromUtf8(kBridgeScript)));

  connect(page_, &QWebEnginePage::loadStarted, this, [this] { loaded_ = false; });
  // Scripts cannot run in a page whose renderer died; its owner decides
  // whether to load it again.
  connect(page_, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            if (status != QWebEnginePage::NormalTerminationStatus) loaded_ = false;
          });
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (ok) {
      confirmBridge();
      return;
    }
    loaded_ = false;
    emit loadFinished(false);
  });
}

void WebPageHost::runCounted(const QString& script, std::function<void(const QVariant&)> then) {
  std::weak_ptr<int> alive = lifetime_;
  ++evaluating_;
  page_->runJavaScript(script, QWebEngineScript::MainWorld,
                       [this, alive, then = std::move(then)](const QVariant& result) {
                         if (alive.expired()) return;
                         --evaluating_;
                         then(result);
                         if (released_ && evaluating_ == 0) deleteLater();
                       });
}

void WebPageHost::confirmBridge() {
  int load = loads_;
  runCounted(QString::fromUtf8(kBridgeProbe), [this, load](const QVariant& present) {
    // No answer: the renderer went, and the page's owner decides.
    if (released_ || load != loads_ || present.typeId() != QMetaType::Bool) return;
    if (!present.toBool() && bridgeRepairs_ < kBridgeRepairs) {
      ++bridgeRepairs_;
      ++loads_;
      const QList<QWebEngineScript> scripts = page_->scripts().toList();
      page_->scripts().clear();
      for (const auto& script : scripts) page_->scripts().insert(script);
      page_->load(QUrl::fromLocalFile(QString::fromStdString(file_.string())));
      return;
    }
    if (!present.toBool()) qWarning("The page loaded without its message bridge");
    loaded_ = true;
    emit loadFinished(true);
  });
}

WebPageHost::~WebPageHost() {
  // Script results that the page's tear-down still reports reach no one.
  lifetime_.reset();
  // The page goes first, while the channel and the bridge it talks to exist.
  delete page_;
}

Status WebPageHost::load(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    return Status::failure("the page file is missing: " + file.string());
  }
  file_ = file;
  ++loads_;
  bridgeRepairs_ = 0;
  page_->load(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  return Status::success();
}

void WebPageHost::addMessageHandler(const std::string& name, MessageHandler handler) {
  handlers_[name] = std::move(handler);
}

void WebPageHost::removeMessageHandler(const std::string& name) { handlers_.erase(name); }

void WebPageHost::deliver(const ScriptMessage& message) {
  auto found = handlers_.find(message.name);
  if (found == handlers_.end()) return;
  // A copy: the handler may remove itself.
  MessageHandler handler = found->second;
  handler(message);
}

void WebPageHost::evaluate(const std::string& script, ScriptCompletion completion) {
  if (!loaded_) {
    QTimer::singleShot(0, this, [completion = std::move(completion)] {
      if (completion) {
        completion({ScriptOutcome::Kind::notLoaded, std::nullopt, "the page has not loaded yet"});
      }
    });
    return;
  }
  runCounted(QString::fromStdString(checkedScript(script)),
             [completion = std::move(completion)](const QVariant& result) {
               if (!completion) return;
               bool ran = result.typeId() == QMetaType::QString;
               completion(scriptOutcome(ran, result.toString().toStdString()));
             });
}

void WebPageHost::release(std::unique_ptr<WebPageHost> host) {
  if (!host) return;
  if (host->evaluating_ == 0) return;  // destroyed here
  host->released_ = true;
  host.release();
}

}  // namespace pv
