#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv {

// A path under the database root, one segment per collection or document
// name, so an id never adds segments of its own.
using DocumentPath = std::vector<std::string>;

struct DocumentSnapshot {
  bool exists = false;
  // The document's fields as a JSON object text; integers stay integral.
  std::string dataJSON;
};

struct DocumentChange {
  enum class Kind { added, modified, removed };
  Kind kind = Kind::added;
  std::string documentID;
  std::string dataJSON;
};

struct QuerySnapshot {
  std::vector<DocumentChange> changes;
};

// A live listener; after remove() returns its handler is never called again.
class ListenerRegistration {
 public:
  virtual ~ListenerRegistration() = default;
  virtual void remove() = 0;
};

// The realtime document database. Handlers run on the main thread and get
// either a snapshot or an error text.
class RealtimeDatabase {
 public:
  using DocumentHandler =
      std::function<void(const std::optional<DocumentSnapshot>&, const std::optional<std::string>&)>;
  using QueryHandler =
      std::function<void(const std::optional<QuerySnapshot>&, const std::optional<std::string>&)>;

  virtual ~RealtimeDatabase() = default;

  virtual std::shared_ptr<ListenerRegistration> addDocumentListener(const DocumentPath& document,
                                                                    DocumentHandler handler) = 0;
  // Documents of the collection whose integer field is greater than the bound.
  virtual std::shared_ptr<ListenerRegistration> addQueryListener(const DocumentPath& collection,
                                                                 const std::string& field,
                                                                 int64_t greaterThan,
                                                                 QueryHandler handler) = 0;
};

}  // namespace pv
