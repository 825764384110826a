/*
 * Runs the database client in a hidden page and routes its listener events to C++ handlers. A
 * shared Core owns the page host, the listener map and a loading/ready/failed state. Registrations
 * and every asynchronous callback hold only weak references to it. Listeners get increasing ids:
 * they start once the configure call succeeds, start again after a renderer crash reloads the
 * page, and are removed by id. Page messages are decoded and dispatched by id. Errors such as bad
 * paths or a failed page reach handlers through a zero-delay timer, never inside the caller.
 */
#include "web/FirestoreRealtimeDatabase.h"

#include <QTimer>
#include <QWebEnginePage>
#include <iostream>
#include <map>
#include <variant>

#include "platform/Resources.h"
#include "web/RealtimePageProtocol.h"
#include "web/WebPageHost.h"

namespace pv {

// Must be owned by a shared_ptr (the constructor uses make_shared) for weak_from_this in callbacks
// to work.
struct FirestoreRealtimeDatabase::Core : std::enable_shared_from_this<Core> {
  // load sets loading and configure moves it to ready; once failed, the termination handler no
  // longer reloads.
  enum class State { loading, ready, failed };

  struct Listener {
    // receive and report dispatch on whichever handler type the variant holds.
    std::variant<DocumentHandler, QueryHandler> handler;
    // The script call that starts it in the page.
    std::string startCall;
    // Why it can never start; empty when it can.
    std::string pathError;
    // True once the start call was sent to the current page; load clears it so configure starts
    // the listener again.
    bool started = false;
  };

  std::unique_ptr<WebPageHost> host;
  CloudServicesConfiguration configuration;
  State state = State::loading;
  std::string failure;
  // Ids start at 1 and only grow, so a late message for a removed id never matches a newer
  // listener.
  int64_t nextID = 1;
  // One per load of the page: answers from a page that has since died are
  // not about the page now loading.
  int generation = 0;
  // Only live registrations: a message for an id not here is dropped.
  std::map<int64_t, Listener> listeners;

  void load();
  void configure();
  void fail(const std::string& reason);
  void start(int64_t id, Listener& listener);
  void remove(int64_t id);
  int64_t add(Listener listener);
  void receive(const ScriptMessage& message);
  void reportLater(int64_t id, const std::string& error);
  void report(int64_t id, const std::string& error);
};

class FirestoreRealtimeDatabase::Registration final : public ListenerRegistration {
 public:
  // Weak, so a registration that outlives the database makes remove do nothing.
  Registration(std::weak_ptr<Core> core, int64_t id) : core_(std::move(core)), id_(id) {}
  void remove() override {
    if (auto core = core_.lock()) core->remove(id_);
  }

 private:
  std::weak_ptr<Core> core_;
  int64_t id_;
};

// Bumping generation makes evaluations still pending against the previous page discard their
// results.
void FirestoreRealtimeDatabase::Core::load() {
  state = State::loading;
  ++generation;
  for (auto& [id, listener] : listeners) listener.started = false;
  Status loading = host->load(resourcePath("realtime.html"));
  // A page that cannot even begin loading fails the database at once, and every listener hears the
  // reason.
  if (!loading) fail(loading.message);
}

// The result is ignored if the page reloaded since (another generation) or the state already left
// loading.
void FirestoreRealtimeDatabase::Core::configure() {
  std::weak_ptr<Core> weak = weak_from_this();
  int loaded = generation;
  host->evaluate(realtimepage::configureCall(configuration),
                 [weak, loaded](const ScriptOutcome& outcome) {
                   auto self = weak.lock();
                   if (!self || self->generation != loaded || self->state != State::loading) return;
                   if (!outcome.ok()) {
                     self->fail("the realtime client could not be configured: " + outcome.message);
                     return;
                   }
                   self->state = State::ready;
                   // Starts every listener registered while loading; start skips those with a path
                   // error.
                   for (auto& [id, listener] : self->listeners) self->start(id, listener);
                 });
}

void FirestoreRealtimeDatabase::Core::fail(const std::string& reason) {
  state = State::failed;
  failure = reason;
  std::cerr << "Realtime database unavailable: " << reason << std::endl;
  // reportLater, not report, because fail can run inside the constructor or a load path where
  // handlers must not be called yet.
  for (const auto& [id, listener] : listeners) reportLater(id, reason);
}

void FirestoreRealtimeDatabase::Core::start(int64_t id, Listener& listener) {
  // Guards against a second start on the same page and against listeners that can never start.
  if (listener.started || !listener.pathError.empty()) return;
  listener.started = true;
  std::weak_ptr<Core> weak = weak_from_this();
  int loaded = generation;
  host->evaluate(listener.startCall, [weak, id, loaded](const ScriptOutcome& outcome) {
    auto self = weak.lock();
    if (self && self->generation == loaded && !outcome.ok()) {
      self->report(id, "the listener did not start: " + outcome.message);
    }
  });
}

// Checks in order: path error, then failed state, then ready. While loading nothing happens here,
// and configure starts the listener later.
int64_t FirestoreRealtimeDatabase::Core::add(Listener listener) {
  int64_t id = nextID++;
  auto& stored = listeners.emplace(id, std::move(listener)).first->second;
  if (!stored.pathError.empty()) {
    reportLater(id, stored.pathError);
  } else if (state == State::failed) {
    reportLater(id, failure);
  } else if (state == State::ready) {
    start(id, stored);
  }
  return id;
}

// An unknown or already removed id is ignored, so a second remove does nothing.
void FirestoreRealtimeDatabase::Core::remove(int64_t id) {
  auto found = listeners.find(id);
  if (found == listeners.end()) return;
  bool started = found->second.started;
  listeners.erase(found);
  // Only a listener started on a ready page has anything to stop in the page; the call's result is
  // not awaited.
  if (started && state == State::ready) host->evaluate(realtimepage::removeCall(id), nullptr);
}

void FirestoreRealtimeDatabase::Core::receive(const ScriptMessage& message) {
  // The body must be a string that decodeMessage understands; other shapes are dropped, the
  // undecodable ones with a log line.
  if (!message.body.is_string()) return;
  auto decoded = realtimepage::decodeMessage(message.body.get_ref<const std::string&>());
  if (!decoded) {
    std::cerr << "Realtime database: a message of an unknown shape was ignored" << std::endl;
    return;
  }
  auto found = listeners.find(decoded->listenerID);
  // Messages for removed ids, or any after the destructor cleared the map, are dropped here.
  if (found == listeners.end()) return;
  // A copy: the handler may remove its own registration.
  auto handler = found->second.handler;
  if (auto* onDocument = std::get_if<DocumentHandler>(&handler)) {
    // An error wins over a payload, and a message with neither calls nothing.
    if (decoded->error) {
      (*onDocument)(std::nullopt, decoded->error);
    } else if (decoded->document) {
      (*onDocument)(decoded->document, std::nullopt);
    }
  } else if (auto* onQuery = std::get_if<QueryHandler>(&handler)) {
    if (decoded->error) {
      (*onQuery)(std::nullopt, decoded->error);
    } else if (decoded->query) {
      (*onQuery)(decoded->query, std::nullopt);
    }
  }
}

// The timer's context is the host, so it does not fire once the host is gone; the weak pointer
// keeps it from calling a destroyed Core.
void FirestoreRealtimeDatabase::Core::reportLater(int64_t id, const std::string& error) {
  std::weak_ptr<Core> weak = weak_from_this();
  QTimer::singleShot(0, host.get(), [weak, id, error] {
    if (auto self = weak.lock()) self->report(id, error);
  });
}

void FirestoreRealtimeDatabase::Core::report(int64_t id, const std::string& error) {
  auto found = listeners.find(id);
  // A listener removed before the timer fires hears nothing.
  if (found == listeners.end()) return;
  auto handler = found->second.handler;
  if (auto* onDocument = std::get_if<DocumentHandler>(&handler)) {
    (*onDocument)(std::nullopt, error);
  } else if (auto* onQuery = std::get_if<QueryHandler>(&handler)) {
    (*onQuery)(std::nullopt, error);
  }
}

// The host is made before the configuration is checked because reportLater uses it as the timer
// context, even when failing here.
FirestoreRealtimeDatabase::FirestoreRealtimeDatabase(
    Expected<CloudServicesConfiguration> configuration)
    : core_(std::make_shared<Core>()) {
  WebPageHost::Options options;
  // The page is a local file that must reach the database's servers.
  options.localContentCanAccessRemoteUrls = true;
  core_->host = std::make_unique<WebPageHost>(options);
  if (!configuration) {
    core_->fail(configuration.error().message);
    // No handlers and no load: the state stays failed, and every later add reports the
    // configuration error.
    return;
  }
  core_->configuration = configuration.value();

  std::weak_ptr<Core> weak = core_;
  core_->host->addMessageHandler(realtimepage::handlerName, [weak](const ScriptMessage& message) {
    if (auto self = weak.lock()) self->receive(message);
  });
  QObject::connect(core_->host.get(), &WebPageHost::loadFinished, core_->host.get(),
                   [weak](bool ok) {
                     auto self = weak.lock();
                     // A loadFinished outside the loading state (already failed) is ignored.
                     if (!self || self->state != Core::State::loading) return;
                     if (ok) {
                       self->configure();
                     } else {
                       self->fail("the realtime page failed to load");
                     }
                   });
  // The client and its listeners live in the renderer: when it dies they
  // are gone, so the page comes back and every live listener starts again.
  QObject::connect(core_->host->page(), &QWebEnginePage::renderProcessTerminated, core_->host.get(),
                   [weak](QWebEnginePage::RenderProcessTerminationStatus, int) {
                     auto self = weak.lock();
                     // After a failure a renderer death does not reload the page.
                     if (!self || self->state == Core::State::failed) return;
                     std::cerr << "Realtime database: the page's process ended; reloading"
                               << std::endl;
                     self->load();
                   });
  core_->load();
}

FirestoreRealtimeDatabase::~FirestoreRealtimeDatabase() {
  // No handler is called once the database is gone, even for messages that
  // the page has already posted.
  core_->listeners.clear();
  core_->host->removeMessageHandler(realtimepage::handlerName);
}

std::shared_ptr<ListenerRegistration> FirestoreRealtimeDatabase::addDocumentListener(
    const DocumentPath& document, DocumentHandler handler) {
  // Fields in order: handler, startCall, pathError, started.
  Core::Listener listener{std::move(handler), {}, {}, false};
  if (auto error = realtimepage::pathError(document, true)) {
    listener.pathError = *error;
  }
  // add assigns the same value: with nextID at 5, the start call names listener 5, add stores it
  // as 5, and nextID becomes 6.
  int64_t id = core_->nextID;
  listener.startCall = realtimepage::documentListenerCall(id, document);
  // A start call is built even with a path error, but start never sends it.
  return std::make_shared<Registration>(core_, core_->add(std::move(listener)));
}

std::shared_ptr<ListenerRegistration> FirestoreRealtimeDatabase::addQueryListener(
    const DocumentPath& collection, const std::string& field, int64_t greaterThan,
    QueryHandler handler) {
  Core::Listener listener{std::move(handler), {}, {}, false};
  if (auto error = realtimepage::pathError(collection, false)) {
    listener.pathError = *error;
  } else if (field.empty()) {
    listener.pathError = "the query has no field";
  }
  int64_t id = core_->nextID;
  listener.startCall = realtimepage::queryListenerCall(id, collection, field, greaterThan);
  return std::make_shared<Registration>(core_, core_->add(std::move(listener)));
}

bool FirestoreRealtimeDatabase::isReady() const { return core_->state == Core::State::ready; }

std::string FirestoreRealtimeDatabase::failure() const { return core_->failure; }

}  // namespace pv
