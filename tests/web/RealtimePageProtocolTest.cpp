/*
 * Tests the text protocol between the program and the realtime page. pathError checks document and
 * collection paths. The call builders write JavaScript calls on pvRealtime with every name and
 * value JSON-encoded. decodeMessage turns the page's JSON messages, keyed by listener id, into
 * document snapshots, query changes or errors. Data inside a message is kept as JSON text in
 * dataJSON, and decoding refuses unknown shapes and nesting past kMaxJsonWriteDepth.
 */
#include "web/RealtimePageProtocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/document/JsonReader.h"
#include "model/document/JsonString.h"

namespace pv::realtimepage {
namespace {

// A document path has an even, non-zero number of segments and a collection path an odd one. Each
// segment must be non-empty, hold no '/' and be valid UTF-8.
TEST(RealtimePageProtocol, PathsMustNameWhatTheListenerListensTo) {
  struct Case {
    DocumentPath path;
    bool isDocument;
    bool ok;
  } cases[] = {
      {{"users", "u1"}, true, true},
      {{"workspaces", "w1", "notes"}, false, true},
      {{"users"}, false, true},
      {{"users"}, true, false},
      {{"workspaces", "w1", "notes"}, true, false},
      {{"users", "u1"}, false, false},
      {{}, true, false},
      {{}, false, false},
      {{"users", ""}, true, false},
      // Would name the document users/a/b/c, not the one asked for.
      {{"users", "a/b/c"}, true, false},
      {{"workspaces", "w/x", "notes"}, false, false},
      {{"users", "\xff\xfe"}, true, false},
      {{"users", "사용자"}, true, true},
  };
  for (const auto& c : cases) {
    auto error = pathError(c.path, c.isDocument);
    // pathError returns an optional message, empty when the path is acceptable.
    EXPECT_EQ(!error, c.ok) << c.path.size() << " " << (error ? *error : "");
  }
}

// Whatever a name holds, it reaches the page as one string argument.
TEST(RealtimePageProtocol, CallsCarryNamesAsStringLiterals) {
  // The name would close the string and the call and add a statement. It also holds a backslash, a
  // newline, a carriage return, an apostrophe and U+2028.
  std::string hostile = "a\"); evil(); (\"\\\n\r'\u2028";
  std::string call = documentListenerCall(3, {"users", hostile});
  ASSERT_EQ(call.rfind("pvRealtime.listenToDocument(3, ", 0), 0u);
  // 31 is the length of the prefix checked above, and the final character is the closing
  // parenthesis. What remains must parse as the JSON array of the path.
  auto arguments = jsonread::parse(call.substr(31, call.size() - 32));
  ASSERT_TRUE(arguments) << call;
  EXPECT_EQ(*arguments, Json::array({"users", hostile}));

  // The field name is JSON-quoted, and the negative integer -17 is written unchanged.
  std::string query = queryListenerCall(9, {"workspaces", "w", "notes"}, "updated_at", -17);
  EXPECT_EQ(query, R"(pvRealtime.listenToQuery(9, ["workspaces","w","notes"], "updated_at", -17))");
  EXPECT_EQ(removeCall(12), "pvRealtime.remove(12)");

  // The aggregate's order is projectId, apiKey, emulatorHost, emulatorPort. The call's object
  // lists its keys alphabetically, as nlohmann::json's default object sorts them, and the quote in
  // the project id is escaped.
  CloudServicesConfiguration configuration{"p\"", "k", "127.0.0.1", 8080};
  EXPECT_EQ(
      configureCall(configuration),
      R"(pvRealtime.configure({"apiKey":"k","emulatorHost":"127.0.0.1","emulatorPort":8080,"projectId":"p\""}))");
  // With no host, neither emulator key is written; the port is left out too.
  configuration.emulatorHost.reset();
  EXPECT_EQ(configureCall(configuration),
            R"(pvRealtime.configure({"apiKey":"k","projectId":"p\""}))");
}

// 1700000000123 must reach dataJSON as an integer rather than a floating value, while 2.5 stays a
// float.
TEST(RealtimePageProtocol, DecodesSnapshotsKeepingIntegersIntegral) {
  auto document = decodeMessage(
      R"({"id":4,"document":{"exists":true,"data":{"updated_at":1700000000123,"n":{"a":[1,2.5]}}}})");
  ASSERT_TRUE(document && document->document);
  EXPECT_EQ(document->listenerID, 4);
  EXPECT_TRUE(document->document->exists);
  auto data = jsonread::parseObject(document->document->dataJSON);
  EXPECT_TRUE(data["updated_at"].is_number_integer());
  EXPECT_EQ(data["updated_at"].get<int64_t>(), 1700000000123);
  EXPECT_EQ(data["n"]["a"], Json::array({1, 2.5}));

  // A missing document decodes with exists false, and its data may be null.
  auto missing = decodeMessage(R"({"id":4,"document":{"exists":false,"data":null}})");
  ASSERT_TRUE(missing && missing->document);
  EXPECT_FALSE(missing->document->exists);

  // Each change carries its kind, document id and data. A removed change keeps whatever data it
  // was sent with.
  auto query = decodeMessage(
      R"({"id":5,"changes":[{"kind":"added","id":"n1","data":{"updated_at":11}},)"
      R"({"kind":"modified","id":"n2","data":{}},{"kind":"removed","id":"n3","data":{"x":"y"}}]})");
  ASSERT_TRUE(query && query->query);
  ASSERT_EQ(query->query->changes.size(), 3u);
  EXPECT_EQ(query->query->changes[0].kind, DocumentChange::Kind::added);
  EXPECT_EQ(query->query->changes[0].documentID, "n1");
  EXPECT_EQ(query->query->changes[0].dataJSON, R"({"updated_at":11})");
  EXPECT_EQ(query->query->changes[1].kind, DocumentChange::Kind::modified);
  EXPECT_EQ(query->query->changes[2].kind, DocumentChange::Kind::removed);
  EXPECT_EQ(query->query->changes[2].dataJSON, R"({"x":"y"})");

  // An error message carries only the listener id and the text.
  auto error = decodeMessage(R"({"id":6,"error":"unavailable: gone"})");
  ASSERT_TRUE(error && error->error);
  EXPECT_EQ(*error->error, "unavailable: gone");
}

// Refused in order: empty text, non-JSON, a non-object, no id, a string id, a fractional id, an id
// with no payload, a document without exists, an unknown change kind, a change without an id, and
// a change that is not an object.
TEST(RealtimePageProtocol, MessagesOfOtherShapesAreRejected) {
  for (const char* text : {
           "",
           "not json",
           "[]",
           R"({"document":{"exists":true,"data":{}}})",
           R"({"id":"4","document":{"exists":true,"data":{}}})",
           R"({"id":4.5,"changes":[]})",
           R"({"id":4})",
           R"({"id":4,"document":{"data":{}}})",
           R"({"id":4,"changes":[{"kind":"renamed","id":"n","data":{}}]})",
           R"({"id":4,"changes":[{"kind":"added","data":{}}]})",
           R"({"id":4,"changes":[5]})",
       }) {
    EXPECT_FALSE(decodeMessage(text)) << text;
  }
}

// Far deeper than any stack could copy or print, yet refused without
// recursion; data as deep as the model writes is still taken.
TEST(RealtimePageProtocol, MessagesNestedPastTheLimitAreRefusedWithoutRecursion) {
  // Builds a query message whose data is the given number of {"a": ...} objects nested in one
  // another around the number 1.
  auto message = [](size_t levels) {
    std::string data;
    for (size_t i = 0; i < levels; ++i) data += R"({"a":)";
    data += "1";
    data += std::string(levels, '}');
    return R"({"id":4,"changes":[{"kind":"added","id":"n","data":)" + data + "}]}";
  };
  // 50000 levels of objects, and then of arrays, must both be refused.
  EXPECT_FALSE(decodeMessage(message(50000)));
  EXPECT_FALSE(decodeMessage(R"({"id":4,"document":{"exists":true,"data":)" +
                             std::string(50000, '[') + std::string(50000, ']') + "}}"));
  // The message itself holds the data three levels down.
  auto deepest = decodeMessage(message(kMaxJsonWriteDepth - 3));
  ASSERT_TRUE(deepest);
  ASSERT_TRUE(deepest->query);
  EXPECT_EQ(deepest->query->changes.at(0).documentID, "n");
  // One level past the deepest accepted data is refused. Counting the message's own three levels,
  // the accepted nesting ends exactly at kMaxJsonWriteDepth.
  EXPECT_FALSE(decodeMessage(message(kMaxJsonWriteDepth - 2)));
}

}  // namespace
}  // namespace pv::realtimepage
