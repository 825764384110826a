#pragma once

#include <memory>
#include <vector>

#include "platform/RealtimeDatabase.h"

namespace pv {

// A realtime database that delivers what the test pushes, to the listeners
// live on that path at the moment of the push, and records every
// registration that was made.
class MemoryRealtimeDatabase final : public RealtimeDatabase {
 public:
  struct Registration {
    DocumentPath path;
    // Query listeners only.
    std::string field;
    int64_t greaterThan = 0;
    bool isQuery = false;
    bool live = true;
  };

  std::shared_ptr<ListenerRegistration> addDocumentListener(const DocumentPath& document,
                                                            DocumentHandler handler) override;
  std::shared_ptr<ListenerRegistration> addQueryListener(const DocumentPath& collection,
                                                         const std::string& field,
                                                         int64_t greaterThan,
                                                         QueryHandler handler) override;

  void pushDocument(const DocumentPath& document, const std::optional<DocumentSnapshot>& snapshot,
                    const std::optional<std::string>& error = std::nullopt);
  void pushQuery(const DocumentPath& collection, const std::optional<QuerySnapshot>& snapshot,
                 const std::optional<std::string>& error = std::nullopt);

  // Every registration in the order made, removed ones too.
  std::vector<Registration> registrations() const;
  size_t liveCount() const;

 private:
  struct Entry;
  class Handle;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace pv
