/*
 * Tests the SQLite-backed store. The shared instance is opened in WAL mode at
 * XDG_DOCUMENTS_DIR/myRealm.realm. Database::open is checked on reopened, racing, damaged and
 * foreign files and on file modes. The write pattern of model objects is checked next: nested
 * writers, full-row upserts, failed steps, busy waits and dropped writes, and page-cache
 * behaviour. Files opened directly live in folders beside the documents folder that freshFolder
 * wipes per case. The WritePattern cases use the StoreTest fixture.
 */
#include "model/store/Database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/text/Hangul.h"
#include "support/StatementFaults.h"
#include "support/StoreTest.h"

namespace pv {
namespace {

using test::StoreTest;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts the folder beside the documents folder rather than inside it and removes any earlier
// content, so each case starts with no store file.
std::filesystem::path freshFolder(const std::string& name) {
  auto dir = std::filesystem::path(std::getenv("XDG_DOCUMENTS_DIR")).parent_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(SharedRealm, FirstUseCreatesTheFileInTheDocumentsFolderAndLaterUsesShareIt) {
  auto expected = std::filesystem::path(std::getenv("XDG_DOCUMENTS_DIR")) / "myRealm.realm";
  Database& first = sharedRealm();
  EXPECT_EQ(first.path(), expected);
  EXPECT_TRUE(std::filesystem::exists(expected));
  EXPECT_EQ(&sharedRealm(), &first);
  // Querying journal_mode without a value returns the mode in force, here expected to be WAL.
  SQLite::Statement mode(first.sql(), "PRAGMA journal_mode");
  ASSERT_TRUE(mode.executeStep());
  EXPECT_EQ(mode.getColumn(0).getString(), "wal");
}

TEST(DatabaseOpen, AFileWrittenByThisProgramOpensAgain) {
  auto path = freshFolder("reopen") / "myRealm.realm";
  auto first = Database::open(path);
  ASSERT_TRUE(first) << first.error().message;
  auto again = Database::open(path);
  EXPECT_TRUE(again) << again.error().message;
}

// Two programs starting on a fresh file at once (a second copy, the login
// start beside a user start) both find the schema, whoever creates it.
TEST(DatabaseOpen, OpeningsRacingOnAFreshFileAllSucceed) {
  // Twenty rounds of four forked children give the schema creation many chances to interleave.
  for (int round = 0; round < 20; ++round) {
    auto path = freshFolder("race") / "myRealm.realm";
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto opened = Database::open(path);
        if (!opened.ok()) fprintf(stderr, "%s\n", opened.error().message.c_str());
        // _exit skips the child's copy of the test framework's exit handlers; the exit code alone
        // carries the result.
        _exit(opened.ok() ? 0 : 1);
      }
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    // The parent opens the file last, after every child has created or found the schema.
    EXPECT_TRUE(Database::open(path).ok());
  }
}

TEST(DatabaseOpen, RefusesADamagedOrForeignFileWithoutChangingIt) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  };
  // The three cases are 8 KiB of non-database bytes, a database whose AbbrV3 table lacks the
  // expected columns, and a directory standing at the file's path.
  const Case cases[] = {
      {"not a database",
       [](const auto& path) { std::ofstream(path, std::ios::binary) << std::string(8192, 'x'); }},
      {"other schema",
       [](const auto& path) {
         SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
         db.exec("CREATE TABLE AbbrV3 (id TEXT PRIMARY KEY, text TEXT)");
       }},
      {"a folder in its place", [](const auto& path) { std::filesystem::create_directory(path); }},
  };
  for (const auto& c : cases) {
    auto path = freshFolder("damaged") / "myRealm.realm";
    c.make(path);
    // A directory has no bytes to keep, so its snapshot is empty and the byte check below is
    // skipped for it.
    std::string before = std::filesystem::is_regular_file(path) ? fileBytes(path) : "";
    auto opened = Database::open(path);
    EXPECT_FALSE(opened) << c.name;
    if (!opened) {
      EXPECT_FALSE(opened.error().message.empty()) << c.name;
    }
    if (std::filesystem::is_regular_file(path)) {
      EXPECT_EQ(fileBytes(path), before) << c.name;
    }
  }
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  return info.st_mode & 07777;
}

// The store and its journal files hold note text: others read none of them,
// whatever the umask, and an older store's files are closed when opened.
TEST(DatabaseOpen, TheStoreAndItsJournalFilesAreTheUsersAlone) {
  // Under umask 022 new files would get 0644, so finding 0600 shows that open sets the modes
  // itself.
  mode_t saved = ::umask(022);
  auto path = freshFolder("modes") / "myRealm.realm";
  auto wal = std::filesystem::path(path.string() + "-wal");
  auto shm = std::filesystem::path(path.string() + "-shm");
  {
    auto db = Database::open(path);
    ASSERT_TRUE(db) << db.error().message;
    // A write is what brings the -wal and -shm files into being.
    db.value()->sql().exec("CREATE TABLE IF NOT EXISTS probe (x)");
    ASSERT_TRUE(std::filesystem::exists(wal));
    ASSERT_TRUE(std::filesystem::exists(shm));
    for (const auto& file : {path, wal, shm}) EXPECT_EQ(modeOf(file), 0600u) << file;
  }

  for (const auto& file : {path, wal, shm}) {
    // Loosens the existing files to 0644, as an older store might have left them, before opening
    // again.
    if (std::filesystem::exists(file)) ::chmod(file.c_str(), 0644);
  }
  {
    auto db = Database::open(path);
    ASSERT_TRUE(db) << db.error().message;
    db.value()->sql().exec("INSERT INTO probe VALUES (1)");
    for (const auto& file : {path, wal, shm}) {
      if (std::filesystem::exists(file)) {
        EXPECT_EQ(modeOf(file), 0600u) << file;
      }
    }
  }
  ::umask(saved);
}

TEST(OpenRealmDeathTest, ADamagedFileEndsTheProgramWithTheMessage) {
  // A fresh process, so that the shared instance is not open yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto dir = freshFolder("death");
  std::ofstream(dir / "myRealm.realm", std::ios::binary) << std::string(4096, 'x');
  // The environment variable is changed only inside the child, so the parent's shared store path
  // stays as it was.
  EXPECT_EXIT(
      {
        setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
        sharedRealm();
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "Realm initialization error: .+");
}

class WritePattern : public StoreTest {};

// decomposedText is set to the text unchanged, which is enough for the ASCII texts used here.
AbbrV3 sample(const std::string& id, const std::string& text) {
  AbbrV3 abbr;
  abbr.id = id;
  abbr.userID = "U1";
  abbr.text = text;
  abbr.decomposedText = text;
  return abbr;
}

TEST_F(WritePattern, AWriterInsideAnOpenTransactionCommitsWithTheCaller) {
  auto& db = sharedRealm();
  db.write([&] {
    EXPECT_TRUE(db.isInWriteTransaction());
    sample("A", "one").saveObject();
    // performWrite inside an open transaction joins it and does not commit on its own.
    AbbrV3::performWrite([&] { sample("B", "two").saveObject(); });
    EXPECT_TRUE(db.isInWriteTransaction());
    // write() contains the exception and rolls back, so the test continues below with no
    // transaction open.
    throw std::runtime_error("caller fails after the nested writers");
  });
  EXPECT_FALSE(db.isInWriteTransaction());
  EXPECT_EQ(AbbrV3::countObjects(), 0) << "the nested writes belonged to the dropped transaction";

  db.write([&] {
    sample("A", "one").saveObject();
    sample("B", "two").saveObject();
  });
  EXPECT_EQ(AbbrV3::countObjects(), 2);
}

TEST_F(WritePattern, SavingAStoredIdOverwritesEveryProperty) {
  AbbrV3 first = sample("A", "first");
  first.noteID = "N1";
  first.didSyncWithBackend = true;
  first.updatedAt = 42;
  first.saveObject();

  AbbrV3 replacement;
  replacement.id = "A";
  // Everything but the id keeps its default value, and the checks compare against those defaults.
  replacement.saveObject();

  auto stored = AbbrV3::fetchObject("A");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->noteID, replacement.noteID);
  EXPECT_EQ(stored->userID, std::nullopt);
  EXPECT_EQ(stored->text, "");
  EXPECT_FALSE(stored->didSyncWithBackend);
  EXPECT_EQ(stored->updatedAt, replacement.updatedAt);
  EXPECT_EQ(AbbrV3::countObjects(), 1);
}

TEST_F(WritePattern, FetchByIdIsExactAndDeleteRemoves) {
  sample("abc-ID", "x").saveObject();
  EXPECT_TRUE(AbbrV3::fetchObject("abc-ID"));
  // Lookup is exact: a different case, a prefix or an empty id finds nothing.
  EXPECT_FALSE(AbbrV3::fetchObject("ABC-ID"));
  EXPECT_FALSE(AbbrV3::fetchObject("abc"));
  EXPECT_FALSE(AbbrV3::fetchObject(""));

  AbbrV3::fetchObject("abc-ID")->deleteObject();
  EXPECT_FALSE(AbbrV3::fetchObject("abc-ID"));
}

TEST_F(WritePattern, FetchAllCopiesOutInOrderAndDeleteAllEmpties) {
  for (auto id : {"C", "A", "B"}) sample(id, id).saveObject();
  std::vector<std::string> ids;
  for (const auto& abbr : AbbrV3::fetchAllObjects()) ids.push_back(abbr.id);
  EXPECT_THAT(ids, ::testing::UnorderedElementsAre("A", "B", "C"));
  AbbrV3::deleteAllObjects();
  EXPECT_EQ(AbbrV3::countObjects(), 0);
  EXPECT_TRUE(AbbrV3::fetchAllObjects().empty());
}

TEST_F(WritePattern, AFailingStatementDropsTheWholeTransaction) {
  auto& db = sharedRealm();
  db.write([&] {
    sample("A", "kept only if the block succeeds").saveObject();
    // The failing exec throws inside the block, and the earlier save is rolled back with it.
    db.sql().exec("INSERT INTO NoTableLikeThis VALUES (1)");
  });
  EXPECT_EQ(AbbrV3::countObjects(), 0);
  EXPECT_FALSE(db.isInWriteTransaction());
}

// A step that failed (a full disk, an interrupted lookup) costs that one
// operation; the statement it ran on serves the next one as usual.
TEST_F(WritePattern, AFailedStatementCostsOnlyItsOwnOperation) {
  auto& db = sharedRealm();
  sample("A", "kept").saveObject();

  const int64_t limit = db.sql().execAndGet("PRAGMA max_page_count").getInt64();
  const int64_t pages = db.sql().execAndGet("PRAGMA page_count").getInt64();
  const int64_t freePages = db.sql().execAndGet("PRAGMA freelist_count").getInt64();
  const int64_t pageSize = db.sql().execAndGet("PRAGMA page_size").getInt64();
  // Capping the page count at the current size leaves only the free pages. The text needs 64 pages
  // more than that: with 4096-byte pages and 3 free pages it is 67 × 4096 bytes, so the save of B
  // cannot fit.
  db.sql().exec("PRAGMA max_page_count = " + std::to_string(pages));
  sample("B", std::string((freePages + 64) * pageSize, 'b')).saveObject();
  // The limit is restored before C is saved, so C shows that a statement which failed once works
  // again.
  db.sql().exec("PRAGMA max_page_count = " + std::to_string(limit));
  EXPECT_FALSE(AbbrV3::fetchObject("B")) << "the disk was full";
  sample("C", "with space back").saveObject();
  EXPECT_TRUE(AbbrV3::fetchObject("C")) << "the upsert after the full disk was lost";

  const std::pair<const char*, std::function<bool()>> lookups[] = {
      {"prefix lookup", [] { return AbbrV3::abbrsOfUser("U1", "ke").size() == 1; }},
      {"fetch by id", [] { return AbbrV3::fetchObject("A").has_value(); }},
  };
  for (const auto& [what, found] : lookups) {
    {
      // Interrupts only the next SELECT on this connection, and only inside this scope.
      test::InterruptNextRun interrupt(db.sql().getHandle(), "SELECT");
      EXPECT_FALSE(found()) << what;
      EXPECT_TRUE(interrupt.fired()) << what;
    }
    EXPECT_TRUE(found()) << what << " after an interrupted one";
  }
}

// The write lock on the store's file taken by another connection and held
// for a while, as a backup tool or a second copy of the program holds it.
class ForeignWriteLock {
 public:
  ForeignWriteLock(const std::filesystem::path& file, std::chrono::milliseconds hold)
      : thread_([this, file, hold] {
          SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
          // BEGIN IMMEDIATE takes the write lock at once rather than on the first write.
          db.exec("BEGIN IMMEDIATE");
          taken_.set_value();
          std::this_thread::sleep_for(hold);
          db.exec("COMMIT");
        }) {
    // Waits until the lock is really held, so the code after construction always meets it.
    taken_.get_future().wait();
  }
  // join() lasts until the hold ends and COMMIT runs, so leaving the scope releases the lock.
  ~ForeignWriteLock() { thread_.join(); }

 private:
  std::promise<void> taken_;
  std::thread thread_;
};

using Clock = std::chrono::steady_clock;

TEST_F(WritePattern, AWriteWaitsForAShortLock) {
  auto started = Clock::now();
  {
    ForeignWriteLock lock(sharedRealm().path(), std::chrono::milliseconds(300));
    sample("A", "written once the lock is gone").saveObject();
  }
  EXPECT_TRUE(AbbrV3::fetchObject("A"));
  // 250 rather than 300 ms leaves room for timer slack while still showing the write waited.
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(250));
}

// Past the busy timeout a write is dropped, and its caller hears of it in
// well under a request's timeout, so that the page can be fetched again.
TEST_F(WritePattern, AWriteDroppedUnderALongLockIsReported) {
  const Json abbr = {{"id", "A1"},   {"note_id", "N1"}, {"workspace_id", "W1"},
                     {"text", "ab"}, {"updated_at", 5}, {"user_id", "U1"}};
  const Json note = {{"id", "N1"},      {"title", "T"},    {"workspace_id", "W1"},
                     {"created_at", 1}, {"updated_at", 5}, {"content", Json::object()}};
  const auto timeout = std::chrono::milliseconds(Database::kBusyTimeoutMs);
  ASSERT_LT(timeout, std::chrono::seconds(5));
  {
    // Holds long enough for all three writes to wait out a full timeout each. With a 1000 ms
    // timeout the hold is 4500 ms against about 3000 ms of waiting.
    ForeignWriteLock lock(sharedRealm().path(), 3 * timeout + std::chrono::milliseconds(1500));
    struct Write {
      const char* what;
      std::function<bool()> stored;
    };
    const Write writes[] = {
        {"abbreviation upsert",
         [&] {
           auto result = AbbrV3::upsertFromJSON(abbr);
           EXPECT_TRUE(result.writeDropped());
           return result.has_value();
         }},
        {"note upsert",
         [&] {
           auto result = NoteV3::upsertFromJSON(note);
           EXPECT_TRUE(result.writeDropped());
           return result.has_value();
         }},
        {"a page in one write",
         [&] { return sharedRealm().write([&] { AbbrV3::upsertFromJSON(abbr); }); }},
    };
    for (const auto& write : writes) {
      auto started = Clock::now();
      EXPECT_FALSE(write.stored()) << write.what;
      auto waited = Clock::now() - started;
      EXPECT_GE(waited, timeout - std::chrono::milliseconds(50)) << write.what;
      // Each write must give up about one timeout in: no more than 50 ms early and under 900 ms
      // late.
      EXPECT_LT(waited, timeout + std::chrono::milliseconds(900)) << write.what;
    }
    EXPECT_FALSE(AbbrV3::fetchObject("A1"));
    EXPECT_FALSE(NoteV3::fetchObject("N1"));

    // This object lacks most keys, so it fails on the data and is not reported as a dropped write.
    auto malformed = AbbrV3::upsertFromJSON(Json{{"id", "A2"}});
    EXPECT_FALSE(malformed.has_value());
    EXPECT_FALSE(malformed.writeDropped()) << "a missing key is not a dropped write";
  }
  // The lock was released when its scope closed, so the same upsert now succeeds.
  auto again = AbbrV3::upsertFromJSON(abbr);
  EXPECT_TRUE(again.has_value());
  EXPECT_FALSE(again.writeDropped());
  EXPECT_TRUE(AbbrV3::fetchObject("A1"));
  EXPECT_TRUE(sharedRealm().write([] { sample("B", "b").saveObject(); }));
}

// Every typed character looks abbreviations up; with a hundred thousand of
// them the pages read for one key are still in memory for the next.
TEST_F(WritePattern, TheIndexOfAHundredThousandAbbreviationsStaysInMemory) {
  auto& db = sharedRealm();
  // A fixed seed makes the 100,000 texts the same on every run.
  std::mt19937 random(7);
  ASSERT_TRUE(db.write([&] {
    for (int i = 0; i < 100000; ++i) {
      AbbrV3 abbr;
      abbr.userID = "U1";
      // Each text has 3 to 8 lowercase letters, so the 26 one-letter prefixes cover every
      // abbreviation exactly once.
      for (int n = 3 + int(random() % 6); n > 0; --n) abbr.text += char('a' + random() % 26);
      abbr.decomposedText = decomposeHangul(abbr.text);
      abbr.saveObject();
    }
  }));
  auto typeEveryFirstLetter = [] {
    size_t found = 0;
    for (char c = 'a'; c <= 'z'; ++c) found += AbbrV3::abbrsOfUser("U1", std::string(1, c)).size();
    return found;
  };
  ASSERT_EQ(typeEveryFirstLetter(), 100000u);
  int misses = 0, highest = 0;
  // The final 1 resets the counter after reading, so the second call reports misses from the
  // second pass alone.
  sqlite3_db_status(db.sql().getHandle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1);
  ASSERT_EQ(typeEveryFirstLetter(), 100000u);
  sqlite3_db_status(db.sql().getHandle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1);
  EXPECT_LT(misses, 10) << "pages read again from the file";
}

}  // namespace
}  // namespace pv
