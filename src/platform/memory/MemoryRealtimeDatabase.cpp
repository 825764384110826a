/*
 * Keeps every document and query listener as a shared entry in registration order, and calls the
 * matching live handlers when the test pushes a document or query result. Each handle shares its
 * entry with the list, so removing through the handle only clears the entry's live flag and the
 * entry stays listed. registrations() therefore reports removed listeners too, while liveCount()
 * counts only the live ones. Pushes match on exact path and listener kind only, never on a query's
 * field or bound.
 */
#include "platform/memory/MemoryRealtimeDatabase.h"

namespace pv {

// One listener: only one of the two handlers is set, and registration.isQuery tells which.
struct MemoryRealtimeDatabase::Entry {
  Registration registration;
  DocumentHandler documentHandler;
  QueryHandler queryHandler;
};

class MemoryRealtimeDatabase::Handle final : public ListenerRegistration {
 public:
  explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  // Only marks the entry dead; it stays in entries_ and keeps showing in registrations(). Calling
  // it twice does nothing more.
  void remove() override { entry_->registration.live = false; }

 private:
  std::shared_ptr<Entry> entry_;
};

std::shared_ptr<ListenerRegistration> MemoryRealtimeDatabase::addDocumentListener(
    const DocumentPath& document, DocumentHandler handler) {
  auto entry = std::make_shared<Entry>();
  // The defaults of isQuery (false) and live (true) make this a live document listener; field and
  // greaterThan keep their defaults.
  entry->registration.path = document;
  entry->documentHandler = std::move(handler);
  entries_.push_back(entry);
  return std::make_shared<Handle>(entry);
}

std::shared_ptr<ListenerRegistration> MemoryRealtimeDatabase::addQueryListener(
    const DocumentPath& collection, const std::string& field, int64_t greaterThan,
    QueryHandler handler) {
  auto entry = std::make_shared<Entry>();
  // In order: path, field, bound, isQuery, live.
  entry->registration = Registration{collection, field, greaterThan, true, true};
  entry->queryHandler = std::move(handler);
  entries_.push_back(entry);
  return std::make_shared<Handle>(entry);
}

void MemoryRealtimeDatabase::pushDocument(const DocumentPath& document,
                                          const std::optional<DocumentSnapshot>& snapshot,
                                          const std::optional<std::string>& error) {
  // A handler may register or remove listeners; those present now are asked,
  // each only while still live.
  auto present = entries_;
  for (const auto& entry : present) {
    if (!entry->registration.isQuery && entry->registration.path == document &&
        entry->registration.live)
      entry->documentHandler(snapshot, error);
  }
}

void MemoryRealtimeDatabase::pushQuery(const DocumentPath& collection,
                                       const std::optional<QuerySnapshot>& snapshot,
                                       const std::optional<std::string>& error) {
  // Copied for the same reason as in pushDocument: handlers may add or remove listeners while this
  // loop runs.
  auto present = entries_;
  for (const auto& entry : present) {
    if (entry->registration.isQuery && entry->registration.path == collection &&
        entry->registration.live)
      entry->queryHandler(snapshot, error);
  }
}

std::vector<MemoryRealtimeDatabase::Registration> MemoryRealtimeDatabase::registrations() const {
  std::vector<Registration> out;
  // Each registration is copied, so a later removal does not change the returned vector.
  for (const auto& entry : entries_) out.push_back(entry->registration);
  return out;
}

size_t MemoryRealtimeDatabase::liveCount() const {
  size_t count = 0;
  for (const auto& entry : entries_) count += entry->registration.live ? 1 : 0;
  return count;
}

}  // namespace pv
