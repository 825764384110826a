#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/RealtimeDatabase.h"
#include "web/CloudServicesConfiguration.h"

namespace pv {

// What the program and the realtime page say to each other: script calls
// one way, JSON messages to "realtimeHandler" the other way.
namespace realtimepage {

inline constexpr const char* handlerName = "realtimeHandler";

// Why the path cannot name a document (isDocument) or a collection; none
// when it can. Each segment is one whole name: a "/" inside one would make
// the client read more segments than the caller gave.
std::optional<std::string> pathError(const DocumentPath& path, bool isDocument);

std::string configureCall(const CloudServicesConfiguration& configuration);
std::string documentListenerCall(int64_t id, const DocumentPath& document);
// The page holds numbers as doubles: a bound beyond 2^53 is rounded there.
std::string queryListenerCall(int64_t id, const DocumentPath& collection, const std::string& field,
                              int64_t greaterThan);
std::string removeCall(int64_t id);

struct Message {
  int64_t listenerID = 0;
  std::optional<DocumentSnapshot> document;
  std::optional<QuerySnapshot> query;
  std::optional<std::string> error;
};

// None for a message of any other shape, or one nested deeper than the
// model writes.
std::optional<Message> decodeMessage(std::string_view text);

}  // namespace realtimepage
}  // namespace pv
