#pragma once

#include <memory>
#include <string>

#include "platform/Expected.h"
#include "platform/RealtimeDatabase.h"
#include "web/CloudServicesConfiguration.h"

namespace pv {

// The realtime database over the official Firestore client, which runs in a
// hidden page of its own (resources/realtime.html). Registrations made
// before the page has loaded and the client is configured wait and start
// then. When the page cannot be had (a bad configuration, a missing or
// failed page) every listener's handler hears why, as an error. Handlers run
// on the main thread, never inside the add call that registers them.
class FirestoreRealtimeDatabase final : public RealtimeDatabase {
 public:
  // A configuration error is kept and reported to every listener.
  explicit FirestoreRealtimeDatabase(Expected<CloudServicesConfiguration> configuration);
  ~FirestoreRealtimeDatabase() override;
  FirestoreRealtimeDatabase(const FirestoreRealtimeDatabase&) = delete;
  FirestoreRealtimeDatabase& operator=(const FirestoreRealtimeDatabase&) = delete;

  std::shared_ptr<ListenerRegistration> addDocumentListener(const DocumentPath& document,
                                                            DocumentHandler handler) override;
  std::shared_ptr<ListenerRegistration> addQueryListener(const DocumentPath& collection,
                                                         const std::string& field,
                                                         int64_t greaterThan,
                                                         QueryHandler handler) override;

  // The client runs in the loaded page.
  bool isReady() const;
  // Why the database cannot work; empty while it can.
  std::string failure() const;

 private:
  struct Core;
  class Registration;
  std::shared_ptr<Core> core_;
};

}  // namespace pv
