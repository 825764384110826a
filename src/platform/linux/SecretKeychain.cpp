#include "platform/linux/SecretKeychain.h"

#include <libsecret/secret.h>

#include <functional>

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

SecretKeychain::SecretKeychain(std::string service, int timeoutMilliseconds)
    : service_(std::move(service)), timeoutMilliseconds_(timeoutMilliseconds) {}

Expected<std::optional<std::string>> SecretKeychain::read(const std::string& key) {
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
  return error.empty() ? Status::success() : Status::failure(error);
}

}  // namespace pv
