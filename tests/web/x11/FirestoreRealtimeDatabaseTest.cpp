/*
 * Integration tests that run FirestoreRealtimeDatabase against a Firestore emulator. Each test
 * writes documents through a separate REST client, registers document or query listeners on a
 * fresh database, and records every handler call in a Recorder. Expectations on recorded calls
 * always come after test::waitUntil or test::spin, which give the asynchronous handlers time to
 * run. The emulator address comes from the test session and becomes a CloudServicesConfiguration
 * for each database. The cases cover first snapshots and later changes, number and type
 * conversion, query bounds, listener removal, error delivery, an emulator restart and the death of
 * the page's renderer process.
 */
#include "web/FirestoreRealtimeDatabase.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/document/JsonReader.h"
#include "support/firestore/FirestoreEmulatorProcess.h"
#include "support/firestore/FirestoreRest.h"
#include "support/qt/EventLoop.h"
#include "support/web/WebApplication.h"

namespace pv {
namespace {

// The database configuration and the REST client share this project id, so the listeners see the
// REST client's writes.
constexpr const char* kProject = "pv-realtime-tests";
// Loading the page and the first connection take longer than a change.
constexpr int kFirstSnapshotMs = 20000;
// The time allowed for one change to reach a listener that is already running.
constexpr int kChangeMs = 10000;

// If hostPort does not parse, the configuration keeps the std::nullopt and 0 it was built with,
// and nothing points it at the emulator.
CloudServicesConfiguration emulatorConfiguration(const std::string& hostPort) {
  auto address = parseHostPort(hostPort);
  CloudServicesConfiguration configuration{kProject, "emulator-placeholder-api-key", std::nullopt,
                                           0};
  if (address) {
    configuration.emulatorHost = address->first;
    configuration.emulatorPort = address->second;
  }
  return configuration;
}

// Everything one listener's handler was called with, in order.
struct Recorder {
  std::vector<Json> documents;  // the data of existing documents; null for missing ones
  // Holds one entry per query snapshot, each being that snapshot's list of changes, so a test can
  // see how changes were grouped. For example, one commit of two notes gives a single entry of
  // size 2.
  std::vector<std::vector<DocumentChange>> queries;
  std::vector<std::string> errors;
  // Counts every call, including calls that carry only an error, so a test can assert exactly one
  // call or none at all.
  int calls = 0;

  // The handler captures this, so the Recorder must stay alive and in place for as long as the
  // handler can be called.
  RealtimeDatabase::DocumentHandler documentHandler() {
    return [this](const std::optional<DocumentSnapshot>& snapshot,
                  const std::optional<std::string>& error) {
      ++calls;
      if (error) errors.push_back(*error);
      if (snapshot) {
        // A missing document still adds an entry, as null, so each snapshot gives exactly one
        // element and a deletion shows up as null.
        documents.push_back(snapshot->exists ? jsonread::parseObject(snapshot->dataJSON) : Json());
      }
    };
  }
  RealtimeDatabase::QueryHandler queryHandler() {
    return [this](const std::optional<QuerySnapshot>& snapshot,
                  const std::optional<std::string>& error) {
      ++calls;
      if (error) errors.push_back(*error);
      if (snapshot) queries.push_back(snapshot->changes);
    };
  }
  // Every change of every snapshot so far, in order.
  std::vector<DocumentChange> allChanges() const {
    // Flattens the snapshots so a test can count changes without caring how they were split across
    // snapshots.
    std::vector<DocumentChange> all;
    for (const auto& changes : queries) all.insert(all.end(), changes.begin(), changes.end());
    return all;
  }
};

class FirestoreRealtimeDatabaseTest : public ::testing::Test {
 protected:
  // Done once for the suite, because the database's client runs inside a web page and needs the
  // application.
  static void SetUpTestSuite() { test::ensureWebApplication(); }

  void SetUp() override {
    emulator_ = test::sessionEmulatorHost();
    // A failed assertion here stops the test before any database is made.
    ASSERT_FALSE(emulator_.empty())
        << "FIRESTORE_EMULATOR_HOST is not set: run the tests inside scripts/with-test-session";
  }

  std::unique_ptr<FirestoreRealtimeDatabase> makeDatabase() {
    return std::make_unique<FirestoreRealtimeDatabase>(emulatorConfiguration(emulator_));
  }
  // Writes go straight to the emulator and not through the database under test, so listeners see
  // them as remote changes.
  test::FirestoreRestClient rest() { return test::FirestoreRestClient(emulator_, kProject); }

  std::string emulator_;
};

TEST_F(FirestoreRealtimeDatabaseTest, DocumentListenerGetsTheExistingDocumentFirstThenItsChanges) {
  // Unique ids keep tests apart in the shared emulator, because documents are not cleaned up
  // between tests.
  DocumentPath user{"users", test::uniqueID("user")};
  auto client = rest();
  // The document exists before any listener, so the first snapshot must carry this data.
  ASSERT_TRUE(client.setDocument(user, {{"updated_at", 1700000000}, {"action", "update_abbr"}}));

  auto database = makeDatabase();
  Recorder recorder;
  // Made before the page has loaded: it waits and starts then.
  ASSERT_FALSE(database->isReady());
  auto registration = database->addDocumentListener(user, recorder.documentHandler());
  ASSERT_TRUE(test::waitUntil([&] { return recorder.calls > 0; }, kFirstSnapshotMs));
  // If the count is wrong, the first error, if any, is printed to explain why.
  ASSERT_EQ(recorder.documents.size(), 1u) << (recorder.errors.empty() ? "" : recorder.errors[0]);
  EXPECT_EQ(recorder.documents[0], Json({{"updated_at", 1700000000}, {"action", "update_abbr"}}));

  ASSERT_TRUE(
      client.setDocument(user, {{"updated_at", 1700000001}, {"action", "create_workspace"}}));
  ASSERT_TRUE(test::waitUntil([&] { return recorder.documents.size() == 2; }, kChangeMs));
  EXPECT_EQ(recorder.documents[1]["updated_at"], 1700000001);
  EXPECT_EQ(recorder.documents[1]["action"], "create_workspace");

  ASSERT_TRUE(client.deleteDocument(user));
  // Deleting gives a third snapshot, which the Recorder stores as null.
  ASSERT_TRUE(test::waitUntil([&] { return recorder.documents.size() == 3; }, kChangeMs));
  EXPECT_TRUE(recorder.documents[2].is_null()) << "a deleted document reads as missing";
  EXPECT_TRUE(recorder.errors.empty());
}

// The page holds numbers as doubles: integers up to 2^53 arrive exact and
// integral; beyond that they arrive rounded to the nearest double.
TEST_F(FirestoreRealtimeDatabaseTest, IntegersStayIntegralAndShapesSurvive) {
  DocumentPath document{"users", test::uniqueID("numbers")};
  // 9007199254740991 is 2^53 - 1, the largest integer a double holds exactly. 9007199254740993 is
  // 2^53 + 1, which falls between two doubles. The rest covers a negative value, a fraction,
  // escapes in text, null and nested lists and objects.
  Json fields = {
      {"millis", 1700000000123},
      {"seconds", 1700000000},
      {"negative", -42},
      {"largest_exact", 9007199254740991},
      {"beyond_exact", 9007199254740993},
      {"fraction", 1.5},
      {"text", "메모 \"quoted\" \\ \n"},
      {"flag", true},
      {"nothing", nullptr},
      {"nested", {{"list", {1, 2.5, {{"deep", 1700000000123}}}}, {"empty", Json::object()}}},
  };
  ASSERT_TRUE(rest().setDocument(document, fields));

  auto database = makeDatabase();
  Recorder recorder;
  auto registration = database->addDocumentListener(document, recorder.documentHandler());
  ASSERT_TRUE(test::waitUntil([&] { return !recorder.documents.empty(); }, kFirstSnapshotMs));
  const Json& data = recorder.documents[0];
  // All five must come back as JSON integers and not floats, even the rounded one.
  for (const char* key : {"millis", "seconds", "negative", "largest_exact", "beyond_exact"}) {
    EXPECT_TRUE(data[key].is_number_integer()) << key << " arrived as " << data[key].dump();
  }
  EXPECT_EQ(data["millis"].get<int64_t>(), 1700000000123);
  EXPECT_EQ(data["negative"].get<int64_t>(), -42);
  EXPECT_EQ(data["largest_exact"].get<int64_t>(), 9007199254740991);
  // 2^53 + 1 is a tie between 2^53 and 2^53 + 2, and rounds to the even one, 2^53 =
  // 9007199254740992.
  EXPECT_EQ(data["beyond_exact"].get<int64_t>(), 9007199254740992);
  EXPECT_TRUE(data["nested"]["list"][2]["deep"].is_number_integer());
  // Apart from the one rounded value, every field, including the text escapes and the empty nested
  // object, must come back unchanged.
  Json expected = fields;
  expected["beyond_exact"] = 9007199254740992;
  EXPECT_EQ(data, expected);
}

// Values without a JSON form of their own arrive as texts and objects.
TEST_F(FirestoreRealtimeDatabaseTest, ValuesWithoutAJSONFormTakeTheNearestOne) {
  DocumentPath document{"users", test::uniqueID("typed")};
  // A referenceValue must be a full resource name, so it starts with this root. The listener
  // reports it relative to the root.
  std::string root = std::string("projects/") + kProject + "/databases/(default)/documents";
  Json typed = {
      {"when", {{"timestampValue", "2026-01-02T03:04:05.123456Z"}}},
      {"bytes", {{"bytesValue", "aGVsbG8="}}},
      {"place", {{"geoPointValue", {{"latitude", 37.5}, {"longitude", 127.25}}}}},
      {"owner", {{"referenceValue", root + "/users/someone"}}},
      {"ratio", {{"doubleValue", "NaN"}}},
  };
  // These use the REST typed form directly, because plain JSON cannot express these types.
  ASSERT_TRUE(rest().setTypedDocument(document, typed));
  auto database = makeDatabase();
  Recorder recorder;
  auto registration = database->addDocumentListener(document, recorder.documentHandler());
  ASSERT_TRUE(test::waitUntil([&] { return !recorder.documents.empty(); }, kFirstSnapshotMs));
  // The timestamp is padded to nanoseconds (.123456 becomes .123456000). Bytes stay as the base64
  // text that was written. The geopoint becomes an object. The reference loses the root and
  // becomes "users/someone". NaN has no JSON form and becomes null.
  EXPECT_EQ(recorder.documents[0], Json({
                                       {"when", "2026-01-02T03:04:05.123456000Z"},
                                       {"bytes", "aGVsbG8="},
                                       {"place", {{"latitude", 37.5}, {"longitude", 127.25}}},
                                       {"owner", "users/someone"},
                                       {"ratio", nullptr},
                                   }));
}

TEST_F(FirestoreRealtimeDatabaseTest, QueryListenerDeliversNewerDocumentsTheirChangesAndRemovals) {
  // Three segments, collection/id/subcollection, so this names a collection and not a document.
  DocumentPath notes{"workspaces", test::uniqueID("workspace"), "notes"};
  // Appends an id to the collection path to get one note's document path.
  auto note = [&](const std::string& id) {
    DocumentPath path = notes;
    path.push_back(id);
    return path;
  };
  auto client = rest();
  ASSERT_TRUE(client.setDocument(note("old"), {{"updated_at", 100}, {"title", "old"}}));
  ASSERT_TRUE(client.setDocument(note("new"), {{"updated_at", 200}, {"title", "new"}}));

  auto database = makeDatabase();
  Recorder recorder;
  // Bound 150 on updated_at: the note at 200 passes and the note at 100 does not, so the first
  // snapshot adds only "new".
  auto registration = database->addQueryListener(notes, "updated_at", 150, recorder.queryHandler());
  ASSERT_TRUE(test::waitUntil([&] { return !recorder.allChanges().empty(); }, kFirstSnapshotMs))
      << (recorder.errors.empty() ? "" : recorder.errors[0]);
  auto first = recorder.allChanges();
  ASSERT_EQ(first.size(), 1u) << "only the document newer than the bound";
  EXPECT_EQ(first[0].kind, DocumentChange::Kind::added);
  EXPECT_EQ(first[0].documentID, "new");
  EXPECT_EQ(jsonread::parseObject(first[0].dataJSON),
            Json({{"updated_at", 200}, {"title", "new"}}));

  // Two notes written in one commit arrive in one snapshot.
  size_t before = recorder.queries.size();
  // Both documents go in a single commit, which the listener must report as one snapshot.
  ASSERT_TRUE(client.setDocuments({{note("a"), {{"updated_at", 300}, {"title", "a"}}},
                                   {note("b"), {{"updated_at", 301}, {"title", "b"}}}}));
  ASSERT_TRUE(test::waitUntil([&] { return recorder.queries.size() > before; }, kChangeMs));
  const auto& pair = recorder.queries.back();
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0].kind, DocumentChange::Kind::added);
  EXPECT_EQ(pair[1].kind, DocumentChange::Kind::added);
  // Compared as a set because the order of changes within one snapshot is not checked.
  std::set<std::string> ids{pair[0].documentID, pair[1].documentID};
  EXPECT_EQ(ids, std::set<std::string>({"a", "b"}));

  // Each step is one write that must produce one new snapshot holding exactly one change of the
  // given kind, id and data.
  struct Step {
    const char* what;
    std::function<Status()> write;
    DocumentChange::Kind kind;
    const char* id;
    Json data;  // what the change carries
  } steps[] = {
      {"a change",
       [&] {
         return client.setDocument(note("new"), {{"updated_at", 400}, {"title", "n2"}});
       },
       DocumentChange::Kind::modified,
       "new",
       {{"updated_at", 400}, {"title", "n2"}}},
      // A deleted note still comes with its last data.
      {"a deletion",
       [&] { return client.deleteDocument(note("a")); },
       DocumentChange::Kind::removed,
       "a",
       {{"updated_at", 300}, {"title", "a"}}},
      {"a note falling below the bound",
       [&] {
         // The write replaces the whole document with updated_at 5, which is below 150. The
         // removal carries the data the listener last saw (301, "b"), not the new data.
         return client.setDocument(note("b"), {{"updated_at", 5}});
       },
       DocumentChange::Kind::removed,
       "b",
       {{"updated_at", 301}, {"title", "b"}}},
      {"an old note becoming newer",
       [&] {
         // Rising from 100 to 500 crosses the bound, so the note is added. Its data has no title
         // because setDocument replaced the whole document.
         return client.setDocument(note("old"), {{"updated_at", 500}});
       },
       DocumentChange::Kind::added,
       "old",
       {{"updated_at", 500}}},
  };
  for (const auto& step : steps) {
    // Counting before the write makes the wait below react only to the snapshot this step causes.
    size_t count = recorder.queries.size();
    ASSERT_TRUE(step.write()) << step.what;
    ASSERT_TRUE(test::waitUntil([&] { return recorder.queries.size() > count; }, kChangeMs))
        << step.what;
    const auto& changes = recorder.queries.back();
    // More than one change here would mean the write touched other notes or was split.
    ASSERT_EQ(changes.size(), 1u) << step.what;
    EXPECT_EQ(changes[0].kind, step.kind) << step.what;
    EXPECT_EQ(changes[0].documentID, step.id) << step.what;
    EXPECT_EQ(jsonread::parseObject(changes[0].dataJSON), step.data) << step.what;
  }
  EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(FirestoreRealtimeDatabaseTest, RemoveStopsCallbacksAtOnceEvenForSnapshotsAlreadyQueued) {
  DocumentPath document{"users", test::uniqueID("removal")};
  auto client = rest();
  ASSERT_TRUE(client.setDocument(document, {{"updated_at", 1}}));
  auto database = makeDatabase();

  // Removed before the page has loaded: never starts.
  Recorder early;
  // Removing before the page loads means the listener must never start, so early.calls stays 0.
  database->addDocumentListener(document, early.documentHandler())->remove();

  // One change reaches both listeners; the first removes the second when it
  // hears of it, by which time the second's snapshot may be on its way.
  Recorder first, second;
  // Declared before the first handler so the lambda can capture it by reference. It is assigned
  // before the second document snapshot, the only point where the handler uses it.
  std::shared_ptr<ListenerRegistration> secondRegistration;
  int secondCallsAtRemoval = -1;
  auto firstRegistration =
      database->addDocumentListener(document, [&](const std::optional<DocumentSnapshot>& snapshot,
                                                  const std::optional<std::string>& error) {
        first.documentHandler()(snapshot, error);
        // The second document is the first change after the initial snapshot.
        if (first.documents.size() == 2) {
          // Taking the count at the moment of removal lets the final check show that no later call
          // arrived, even one already queued.
          secondCallsAtRemoval = second.calls;
          secondRegistration->remove();
        }
      });
  secondRegistration = database->addDocumentListener(document, second.documentHandler());
  // Both initial snapshots must arrive before the write, so that first.documents reaching 2 means
  // the write was seen.
  ASSERT_TRUE(
      test::waitUntil([&] { return first.calls > 0 && second.calls > 0; }, kFirstSnapshotMs));

  ASSERT_TRUE(client.setDocument(document, {{"updated_at", 2}}));
  ASSERT_TRUE(test::waitUntil([&] { return first.documents.size() == 2; }, kChangeMs));
  // Removing the first as well, and again, and a third change for neither.
  firstRegistration->remove();
  // A second remove must do nothing.
  firstRegistration->remove();
  ASSERT_TRUE(client.setDocument(document, {{"updated_at", 3}}));
  // No call is expected, so there is nothing to wait for. The fixed spin gives any stray callback
  // time to show up.
  test::spin(2000);

  EXPECT_EQ(early.calls, 0);
  EXPECT_EQ(first.documents.size(), 2u);
  EXPECT_EQ(second.calls, secondCallsAtRemoval);

  // A registration that outlives its database is harmless.
  database.reset();
  secondRegistration->remove();
}

TEST_F(FirestoreRealtimeDatabaseTest, BadListenersHearWhyAfterTheAddReturns) {
  auto database = makeDatabase();
  // expected is a substring that the error message must contain.
  struct Case {
    const char* what;
    bool isQuery;
    DocumentPath path;
    std::string field;
    const char* expected;
  } cases[] = {
      {"an id holding a slash", false, {"users", "a/b/c"}, "", "\"/\""},
      {"an empty id", false, {"users", ""}, "", "empty segment"},
      {"a collection as a document", false, {"users"}, "", "not a document"},
      {"a document as a collection", true, {"users", "u"}, "updated_at", "not a collection"},
      {"no field", true, {"users"}, "", "no field"},
      // Caught by the client in the page.
      {"a field the client refuses", true, {"users"}, "a..b", "field path"},
  };
  // Sized once and never resized, so the references the handlers hold into it stay valid.
  std::vector<Recorder> recorders(std::size(cases));
  std::vector<std::shared_ptr<ListenerRegistration>> registrations;
  // Any handler call while adding is still true would mean an error was reported inside the add
  // call itself. The test requires it to come later.
  bool adding = true;
  bool calledWhileAdding = false;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    auto& recorder = recorders[i];
    if (c.isQuery) {
      auto handler = recorder.queryHandler();
      registrations.push_back(database->addQueryListener(
          c.path, c.field, 0, [&, handler](const auto& snapshot, const auto& error) {
            calledWhileAdding |= adding;
            handler(snapshot, error);
          }));
    } else {
      auto handler = recorder.documentHandler();
      registrations.push_back(database->addDocumentListener(
          c.path, [&, handler](const auto& snapshot, const auto& error) {
            calledWhileAdding |= adding;
            handler(snapshot, error);
          }));
    }
  }
  adding = false;
  // Waits until every case has reported an error.
  ASSERT_TRUE(test::waitUntil(
      [&] {
        for (const auto& recorder : recorders) {
          if (recorder.errors.empty()) return false;
        }
        return true;
      },
      kFirstSnapshotMs));
  EXPECT_FALSE(calledWhileAdding);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Exactly one call per bad listener: the error, with nothing after it.
    EXPECT_EQ(recorders[i].calls, 1) << cases[i].what;
    EXPECT_NE(recorders[i].errors[0].find(cases[i].expected), std::string::npos)
        << cases[i].what << ": " << recorders[i].errors[0];
  }
}

TEST_F(FirestoreRealtimeDatabaseTest, ConfigurationErrorReachesEveryListener) {
  // Built from an Error instead of a configuration, so the database never becomes ready and
  // failure() holds this message.
  FirestoreRealtimeDatabase database(Error{"the cloud services configuration has no \"apiKey\""});
  Recorder document, query;
  auto one = database.addDocumentListener({"users", "u"}, document.documentHandler());
  auto two = database.addQueryListener({"users"}, "updated_at", 0, query.queryHandler());
  ASSERT_TRUE(test::waitUntil([&] { return document.calls && query.calls; }, kChangeMs));
  EXPECT_FALSE(database.isReady());
  // The document listener gets the failure text exactly once and unchanged.
  EXPECT_EQ(document.errors, std::vector<std::string>{database.failure()});
  EXPECT_NE(database.failure().find("apiKey"), std::string::npos);
  EXPECT_EQ(query.errors.size(), 1u);
}

// The emulator stops and comes back on the same port, empty, as the notes'
// listeners meet it: a document listener and a query listener each hear
// the first write after it is back, with no error on the way (the sync
// drops a listener's error and would not hear from it again).
TEST_F(FirestoreRealtimeDatabaseTest, ListenersHearTheFirstWriteAfterTheEmulatorComesBackEmpty) {
  // Uses its own emulator process instead of the session's, so it can be stopped and restarted.
  test::FirestoreEmulatorProcess emulator;
  ASSERT_TRUE(emulator.start());
  DocumentPath document{"users", test::uniqueID("outage")};
  DocumentPath notes{"workspaces", test::uniqueID("outage"), "notes"};
  test::FirestoreRestClient client(emulator.hostPort(), kProject);
  ASSERT_TRUE(client.setDocument(document, {{"updated_at", 1}}));

  FirestoreRealtimeDatabase database(emulatorConfiguration(emulator.hostPort()));
  Recorder onDocument, onQuery;
  auto one = database.addDocumentListener(document, onDocument.documentHandler());
  auto two = database.addQueryListener(notes, "updated_at", 100, onQuery.queryHandler());
  // A query on an empty collection still calls its handler with no changes, so the wait checks
  // calls rather than changes.
  ASSERT_TRUE(test::waitUntil([&] { return !onDocument.documents.empty() && onQuery.calls; },
                              kFirstSnapshotMs));

  // The port is kept because the database's configuration still points at it, so the emulator must
  // come back on the same port.
  uint16_t port = emulator.port();
  emulator.stop();
  // The emulator stays down for three seconds so the listeners meet the outage.
  test::spin(3000);
  ASSERT_TRUE(emulator.start(port));
  // The restarted emulator is empty. This write recreates the document at 2, and the note at 101
  // passes the bound of 100.
  ASSERT_TRUE(client.setDocument(document, {{"updated_at", 2}}));
  DocumentPath note = notes;
  note.push_back("n1");
  ASSERT_TRUE(client.setDocument(note, {{"updated_at", 101}}));
  auto restarted = std::chrono::steady_clock::now();
  bool heard = test::waitUntil(
      [&] {
        // The is_object check is needed because, after an empty restart, the last snapshot may
        // report a missing document, which is stored as null.
        bool documentHeard = !onDocument.documents.empty() &&
                             onDocument.documents.back().is_object() &&
                             onDocument.documents.back().value("updated_at", 0) == 2;
        auto changes = onQuery.allChanges();
        bool queryHeard = !changes.empty() && changes.back().documentID == "n1";
        return documentHeard && queryHeard;
      },
      90000);
  // Prints the delay as information only; it is not asserted.
  std::cout << "heard both "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - restarted).count()
            << " s after the emulator was back\n";
  EXPECT_TRUE(heard) << "a write after the emulator came back was not heard";
  // Any error at all fails the test, since a listener that reports an error would not be heard
  // from again.
  EXPECT_EQ(onDocument.errors, std::vector<std::string>{});
  EXPECT_EQ(onQuery.errors, std::vector<std::string>{});
}

// The renderer processes started for this test program.
std::vector<pid_t> rendererProcesses() {
  // parents maps each process to its parent, read from /proc/<pid>/stat. commands holds each raw
  // cmdline.
  std::map<pid_t, pid_t> parents;
  std::map<pid_t, std::string> commands;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    // Only entries with all-digit names in /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(name);
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The process name in stat sits in parentheses and may itself contain ')' or spaces, so
    // parsing starts after the last ')'. close + 2 skips ") " and lands on the state field, which
    // is followed by the parent pid.
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t parent = 0;
    // If the read fails, the parent stays 0, which ends the walk up the process tree below.
    rest >> state >> parent;
    parents[pid] = parent;
    std::ifstream cmdline(entry.path() / "cmdline");
    // The arguments in cmdline are separated by NUL characters. A substring search still finds a
    // single argument.
    commands[pid] = std::string((std::istreambuf_iterator<char>(cmdline)), {});
  }
  std::vector<pid_t> renderers;
  for (const auto& [pid, command] : commands) {
    // Renderer processes are recognised by their --type=renderer argument.
    if (command.find("--type=renderer") == std::string::npos) continue;
    // Walks up the ancestors until pid 1. A renderer is kept only if this test process is one of
    // its ancestors. A parent missing from the map reads as 0 and stops the loop.
    for (pid_t up = parents[pid]; up > 1; up = parents[up]) {
      if (up == getpid()) {
        renderers.push_back(pid);
        break;
      }
    }
  }
  return renderers;
}

// The client lives in the page's renderer: when that process dies, the page
// comes back and the live listeners start again.
TEST_F(FirestoreRealtimeDatabaseTest, ListenersStartAgainAfterThePageProcessDies) {
  DocumentPath document{"users", test::uniqueID("renderer")};
  auto client = rest();
  ASSERT_TRUE(client.setDocument(document, {{"updated_at", 1}}));
  auto database = makeDatabase();
  Recorder recorder, removed;
  auto registration = database->addDocumentListener(document, recorder.documentHandler());
  // This listener is removed before the page dies and must not be restarted with the page.
  auto gone = database->addDocumentListener(document, removed.documentHandler());
  ASSERT_TRUE(test::waitUntil([&] { return !recorder.documents.empty() && removed.calls; },
                              kFirstSnapshotMs));
  gone->remove();

  auto renderers = rendererProcesses();
  ASSERT_FALSE(renderers.empty());
  // SIGKILL gives the page no chance to clean up, so recovery must come from outside the page.
  for (pid_t pid : renderers) ::kill(pid, SIGKILL);
  // isReady must first drop to false and then return to true, which shows the page really
  // reloaded.
  ASSERT_TRUE(test::waitUntil([&] { return !database->isReady(); }, kChangeMs));
  ASSERT_TRUE(test::waitUntil([&] { return database->isReady(); }, kFirstSnapshotMs));

  int callsBefore = recorder.calls;
  ASSERT_TRUE(client.setDocument(document, {{"updated_at", 2}}));
  // documents is not empty here because of the first wait. value falls back to 0 when the field is
  // missing.
  ASSERT_TRUE(test::waitUntil([&] { return recorder.documents.back().value("updated_at", 0) == 2; },
                              kFirstSnapshotMs))
      << "calls since the page was ready again: " << recorder.calls - callsBefore
      << ", last document: " << recorder.documents.back().dump()
      << ", errors: " << recorder.errors.size();
  EXPECT_TRUE(recorder.errors.empty());
  // One call, the initial snapshot from before the removal.
  EXPECT_EQ(removed.calls, 1) << "a removed listener must not come back with the page";
}

}  // namespace
}  // namespace pv
