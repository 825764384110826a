#include "platform/linux/SecretKeychain.h"

#include <libsecret/secret.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pv {
namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {"com.sample.tesk.GenericPassword",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// One asynchronous libsecret call run to completion on a private main
// context, cancelled after the timeout: a session bus without a responsive
// Secret Service would otherwise block for the D-Bus default of 25 seconds.
struct Call {
  GMainContext* context = nullptr;
  GCancellable* cancellable = nullptr;
  GAsyncResult* result = nullptr;
  bool timedOut = false;
};

void onFinished(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<Call*>(data);
  call->result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean onTimeout(gpointer data) {
  auto* call = static_cast<Call*>(data);
  call->timedOut = true;
  g_cancellable_cancel(call->cancellable);
  return G_SOURCE_REMOVE;
}

// Starts the call through `start`, waits for it and hands its result to
// `finish`. Returns the error text, or an empty text on success.
std::string run(int timeoutMilliseconds,
                const std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>& start,
                const std::function<void(GAsyncResult*, GError**)>& finish) {
  Call call;
  call.context = g_main_context_new();
  call.cancellable = g_cancellable_new();
  g_main_context_push_thread_default(call.context);

  GSource* timeout = g_timeout_source_new(timeoutMilliseconds);
  g_source_set_callback(timeout, onTimeout, &call, nullptr);
  g_source_attach(timeout, call.context);

  start(call.cancellable, onFinished, &call);
  while (!call.result) g_main_context_iteration(call.context, TRUE);

  g_source_destroy(timeout);
  g_source_unref(timeout);

  GError* error = nullptr;
  finish(call.result, &error);
  g_object_unref(call.result);

  // Let libsecret finish what it scheduled on this context before it goes.
  while (g_main_context_iteration(call.context, FALSE)) {
  }
  g_main_context_pop_thread_default(call.context);
  g_main_context_unref(call.context);
  g_object_unref(call.cancellable);

  if (!error) return {};
  std::string message = call.timedOut ? "Secret Service did not answer in time"
                                      : (error->message ? error->message : "keychain error");
  g_error_free(error);
  return message.empty() ? "keychain error" : message;
}

}  // namespace

// The items read or written, kept while the Secret Service's change signals
// are watched. The signals are delivered on a main context of its own that
// each read drains, so they need no main loop and arrive in order with what
// the bus delivered before the read.
struct SecretKeychain::Cache {
  ~Cache() {
    if (bus) {
      for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
      g_object_unref(bus);
    }
    if (context) {
      while (g_main_context_iteration(context, FALSE)) {
      }
      g_main_context_unref(context);
    }
  }

  static void forget(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant*, gpointer data) {
    static_cast<Cache*>(data)->items.clear();
  }

  // Starts watching once a session bus is there; false while it is not.
  bool watching() {
    if (bus) return true;
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
      g_clear_error(&error);
      return false;
    }
    bus = connection;
    context = g_main_context_new();
    g_main_context_push_thread_default(context);
    auto subscribe = [&](const char* interface, const char* member, const char* arg0) {
      subscriptions.push_back(
          g_dbus_connection_signal_subscribe(bus, nullptr, interface, member, nullptr, arg0,
                                             G_DBUS_SIGNAL_FLAGS_NONE, forget, this, nullptr));
    };
    // ItemCreated, ItemDeleted, ItemChanged; CollectionCreated, -Deleted, -Changed.
    subscribe("org.freedesktop.Secret.Collection", nullptr, nullptr);
    subscribe("org.freedesktop.Secret.Service", nullptr, nullptr);
    // Locking and unlocking show as property changes.
    subscribe("org.freedesktop.DBus.Properties", "PropertiesChanged",
              "org.freedesktop.Secret.Collection");
    subscribe("org.freedesktop.DBus.Properties", "PropertiesChanged",
              "org.freedesktop.Secret.Item");
    // A Secret Service that stops or is replaced takes its items along.
    subscribe("org.freedesktop.DBus", "NameOwnerChanged", "org.freedesktop.secrets");
    g_main_context_pop_thread_default(context);
    return true;
  }

  // Applies the signals that arrived so far.
  void catchUp() {
    while (g_main_context_iteration(context, FALSE)) {
    }
  }

  GDBusConnection* bus = nullptr;
  GMainContext* context = nullptr;
  std::vector<guint> subscriptions;
  std::map<std::string, std::optional<std::string>> items;
};

SecretKeychain::SecretKeychain(std::string service, int timeoutMilliseconds)
    : service_(std::move(service)),
      timeoutMilliseconds_(timeoutMilliseconds),
      cache_(std::make_unique<Cache>()) {}

SecretKeychain::~SecretKeychain() = default;

Expected<std::optional<std::string>> SecretKeychain::read(const std::string& key) {
  bool keeping = cache_->watching();
  if (keeping) {
    cache_->catchUp();
    auto kept = cache_->items.find(key);
    if (kept != cache_->items.end()) return kept->second;
  }
  auto result = lookup(key);
  if (keeping && result.ok()) cache_->items[key] = result.value();
  return result;
}

Expected<std::optional<std::string>> SecretKeychain::lookup(const std::string& key) {
  gchar* password = nullptr;
  std::string error = run(
      timeoutMilliseconds_,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_password_lookup(schema(), cancellable, callback, data, "service", service_.c_str(),
                               "account", key.c_str(), nullptr);
      },
      [&](GAsyncResult* result, GError** err) {
        password = secret_password_lookup_finish(result, err);
      });
  if (!error.empty()) return Error{error};
  if (!password) return std::optional<std::string>{};
  std::string value(password);
  bool valid = g_utf8_validate(password, -1, nullptr);
  secret_password_free(password);
  if (!valid) return Error{"keychain item is not UTF-8"};
  return std::optional<std::string>{std::move(value)};
}

Status SecretKeychain::write(const std::string& value, const std::string& key) {
  std::string label = service_ + " " + key;
  std::string error = run(
      timeoutMilliseconds_,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                              cancellable, callback, data, "service", service_.c_str(), "account",
                              key.c_str(), nullptr);
      },
      [&](GAsyncResult* result, GError** err) { secret_password_store_finish(result, err); });
  // The store's own change signal, still on its way, empties the cache
  // again; what is kept now is right either way.
  remember(key, error.empty() ? std::optional<std::optional<std::string>>(value) : std::nullopt);
  return error.empty() ? Status::success() : Status::failure(error);
}

Status SecretKeychain::remove(const std::string& key) {
  // Clearing nothing is not an error for libsecret: a missing item is no failure.
  std::string error = run(
      timeoutMilliseconds_,
      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_password_clear(schema(), cancellable, callback, data, "service", service_.c_str(),
                              "account", key.c_str(), nullptr);
      },
      [&](GAsyncResult* result, GError** err) { secret_password_clear_finish(result, err); });
  remember(key, error.empty()
                    ? std::optional<std::optional<std::string>>(std::optional<std::string>())
                    : std::nullopt);
  return error.empty() ? Status::success() : Status::failure(error);
}

void SecretKeychain::remember(const std::string& key,
                              const std::optional<std::optional<std::string>>& value) {
  if (!cache_->bus) return;
  cache_->catchUp();
  if (value) {
    cache_->items[key] = *value;
  } else {
    cache_->items.erase(key);
  }
}

}  // namespace pv
