/*
 * Builds the script calls the program sends to the realtime page and decodes the JSON messages the
 * page posts back. Each call embeds its arguments as compact JSON text through literal, so field
 * names and path segments arrive quoted and escaped. pathError is the check a caller runs on a
 * path before that path goes into a call. decodeMessage needs an integer id and then takes exactly
 * one body, chosen in the order error, document, changes, and refuses anything else.
 */
#include "web/RealtimePageProtocol.h"

#include <nlohmann/json.hpp>

#include "model/document/JsonReader.h"
#include "model/document/JsonString.h"
#include "model/text/Utf8.h"

namespace pv::realtimepage {
namespace {

// Advances pos one code point at a time through utf8::decode and stops at the first invalid
// sequence. Empty text counts as valid.
bool isValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    bool valid = true;
    utf8::decode(text, pos, valid);
    if (!valid) return false;
  }
  return true;
}

std::string literal(const Json& value) {
  // An indent of -1 gives one-line output, and the replace handler substitutes invalid UTF-8
  // instead of throwing. Writing a call therefore never fails on odd text.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json segments(const DocumentPath& path) {
  Json array = Json::array();
  for (const auto& segment : path) array.push_back(segment);
  return array;
}

std::string describe(const DocumentPath& path) {
  std::string text;
  // Used only in error texts. For example, {"users","u1"} gives "users/u1".
  for (const auto& segment : path) text += (text.empty() ? "" : "/") + segment;
  return text;
}

// The data of a snapshot as JSON object text; a document without data
// reads as the empty object.
std::string dataText(const Json& data) { return data.is_object() ? literal(data) : "{}"; }

// An unknown kind gives none, and decodeMessage then drops the whole message.
std::optional<DocumentChange::Kind> changeKind(std::string_view text) {
  if (text == "added") return DocumentChange::Kind::added;
  if (text == "modified") return DocumentChange::Kind::modified;
  if (text == "removed") return DocumentChange::Kind::removed;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> pathError(const DocumentPath& path, bool isDocument) {
  // Segments are checked in order, and the first failing rule is the one reported.
  if (path.empty()) return "the path is empty";
  for (const auto& segment : path) {
    if (segment.empty()) return "the path \"" + describe(path) + "\" has an empty segment";
    if (segment.find('/') != std::string::npos) {
      return "the path segment \"" + segment + "\" holds a \"/\"";
    }
    if (!isValidUtf8(segment)) return "a path segment is not valid UTF-8";
  }
  // Segments alternate collection and document, so an even count names a document. For example,
  // {"users","u1"} has 2 and names a document; {"users"} has 1 and names a collection.
  bool even = path.size() % 2 == 0;
  if (isDocument && !even) {
    return "\"" + describe(path) + "\" names a collection, not a document";
  }
  if (!isDocument && even) return "\"" + describe(path) + "\" names a document, not a collection";
  return std::nullopt;
}

std::string configureCall(const CloudServicesConfiguration& configuration) {
  Json settings = {{"projectId", configuration.projectId}, {"apiKey", configuration.apiKey}};
  if (configuration.emulatorHost) {
    settings["emulatorHost"] = *configuration.emulatorHost;
    settings["emulatorPort"] = configuration.emulatorPort;
  }
  return "pvRealtime.configure(" + literal(settings) + ")";
}

std::string documentListenerCall(int64_t id, const DocumentPath& document) {
  return "pvRealtime.listenToDocument(" + std::to_string(id) + ", " + literal(segments(document)) +
         ")";
}

std::string queryListenerCall(int64_t id, const DocumentPath& collection, const std::string& field,
                              int64_t greaterThan) {
  // The bound is written with to_string as bare integer text, while the field goes through literal
  // and so arrives as a quoted string.
  return "pvRealtime.listenToQuery(" + std::to_string(id) + ", " + literal(segments(collection)) +
         ", " + literal(field) + ", " + std::to_string(greaterThan) + ")";
}

std::string removeCall(int64_t id) { return "pvRealtime.remove(" + std::to_string(id) + ")"; }

std::optional<Message> decodeMessage(std::string_view text) {
  // Parsing keeps its own stack, but copying and writing the data recurse
  // once per level: a deeper message is refused before either.
  auto json = jsonread::parse(text);
  if (!json || !json->is_object() || jsonDepthExceeds(*json, kMaxJsonWriteDepth))
    return std::nullopt;
  // A missing id, or one that jsonread::exactInteger does not accept, drops the message.
  auto id = json->contains("id") ? jsonread::exactInteger((*json)["id"]) : std::nullopt;
  if (!id) return std::nullopt;
  Message message;
  message.listenerID = *id;
  // An error takes precedence: a message that also carries a document or changes is read as an
  // error only.
  if (auto error = jsonread::string(*json, "error")) {
    message.error = *error;
  } else if (const Json* document = jsonread::object(*json, "document")) {
    auto exists = jsonread::boolean(*document, "exists");
    // exists must be a boolean; without it the message is refused rather than guessed.
    if (!exists) return std::nullopt;
    DocumentSnapshot snapshot;
    snapshot.exists = *exists;
    // Data is kept only for an existing document. Absent or non-object data becomes "{}".
    if (*exists) snapshot.dataJSON = dataText(document->value("data", Json()));
    message.document = std::move(snapshot);
  } else if (const Json* changes = jsonread::array(*json, "changes")) {
    QuerySnapshot snapshot;
    for (const auto& element : *changes) {
      auto kind = changeKind(jsonread::string(element, "kind").value_or(""));
      auto documentID = jsonread::string(element, "id");
      // One bad change rejects the whole message, not just that change. An empty array gives a
      // query snapshot with no changes.
      if (!kind || !documentID) return std::nullopt;
      snapshot.changes.push_back({*kind, *documentID, dataText(element.value("data", Json()))});
    }
    message.query = std::move(snapshot);
  } else {
    return std::nullopt;
  }
  return message;
}

}  // namespace pv::realtimepage
