#include "model/store/Database.h"

#include <SQLiteCpp/Transaction.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "model/store/Schema.h"
#include "platform/Directories.h"

namespace pv {
namespace {

// The stored definitions of our tables and indexes, by name.
std::map<std::string, std::string> storedDefinitions(SQLite::Database& db) {
  std::map<std::string, std::string> stored;
  SQLite::Statement query(db,
                          "SELECT name, sql FROM sqlite_master "
                          "WHERE type IN ('table', 'index') AND sql IS NOT NULL");
  while (query.executeStep())
    stored[query.getColumn(0).getString()] = query.getColumn(1).getString();
  return stored;
}

// An empty file gets the schema; a file with a different schema is refused
// without change, as there is no migration.
void checkOrCreateSchema(SQLite::Database& db) {
  auto stored = storedDefinitions(db);
  if (stored.empty()) {
    db.exec("PRAGMA journal_mode=WAL");
    // Another process may be creating the same fresh file: the write lock
    // decides who does, and the other checks what it created.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    stored = storedDefinitions(db);
    if (stored.empty()) {
      for (const auto& table : databaseSchema()) db.exec(table.createStatement);
      for (const auto& index : databaseIndexes()) db.exec(index.createStatement);
      transaction.commit();
      return;
    }
    transaction.commit();
  }
  auto expectSame = [&](const TableSchema& entry) {
    auto it = stored.find(entry.name);
    if (it == stored.end()) throw std::runtime_error("the stored schema lacks " + entry.name);
    if (it->second != entry.createStatement) {
      throw std::runtime_error("the stored schema of " + entry.name + " differs");
    }
  };
  for (const auto& table : databaseSchema()) expectSame(table);
  for (const auto& index : databaseIndexes()) expectSame(index);
  db.exec("PRAGMA journal_mode=WAL");
}

// Creating a fresh file beside another process that does the same can meet a
// lock that SQLite will not wait for (both upgrading at once); that attempt
// changed nothing and is made again, a bounded number of times.
void checkOrCreateSchemaWaiting(SQLite::Database& db) {
  for (int attempt = 0;; ++attempt) {
    try {
      checkOrCreateSchema(db);
      return;
    } catch (const SQLite::Exception& e) {
      if (e.getErrorCode() != SQLITE_BUSY || attempt >= 50) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

// The store holds the notes' text: it is the user's alone. SQLite makes its
// -wal and -shm files with the main file's mode, so a new store is created
// 0600, and the files of an existing one lose what others could read.
void makePrivate(const std::filesystem::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::string file = path.string() + suffix;
    int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (*suffix ? 0 : O_CREAT);
    int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
      ::fchmod(fd, info.st_mode & 0700);
    }
    ::close(fd);
  }
}

}  // namespace

Expected<std::unique_ptr<Database>> Database::open(const std::filesystem::path& path) {
  try {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    makePrivate(path);
    auto db = std::make_unique<SQLite::Database>(path.string(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    if (sqlite3_db_readonly(db->getHandle(), "main") == 1) {
      throw std::runtime_error("no write access to " + path.string());
    }
    db->setBusyTimeout(kBusyTimeoutMs);
    checkOrCreateSchemaWaiting(*db);
    db->exec("PRAGMA foreign_keys=ON");
    // Every typed character looks abbreviations up, so the pages of a large
    // store must stay in memory between keys: a page cache of 64 MB, which
    // fills only as pages are read, and the file mapped rather than copied.
    db->exec("PRAGMA cache_size=-65536");
    db->exec("PRAGMA mmap_size=268435456");
    return std::unique_ptr<Database>(new Database(std::move(db), path));
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
}

SQLite::Statement& Database::cached(const std::string& sql) {
  auto& slot = statements_[sql];
  if (!slot) {
    slot = std::make_unique<SQLite::Statement>(*db_, sql);
  } else {
    // sqlite3_reset reports the failure of the last step again, although
    // the statement is reset; that failure belonged to the last use.
    slot->tryReset();
    slot->clearBindings();
  }
  return *slot;
}

bool Database::write(const std::function<void()>& block) {
  if (depth_ > 0) {
    block();
    return true;
  }
  try {
    db_->exec("BEGIN IMMEDIATE");
  } catch (const std::exception&) {
    return false;
  }
  depth_ = 1;
  bool committed = false;
  try {
    block();
    db_->exec("COMMIT");
    committed = true;
  } catch (...) {
    try {
      db_->exec("ROLLBACK");
    } catch (const std::exception&) {
    }
  }
  depth_ = 0;
  return committed;
}

std::unique_ptr<Database> openRealm() {
  auto documents = documentsDirectory();
  auto db = documents ? Database::open(*documents / Database::kFileName)
                      : Expected<std::unique_ptr<Database>>(Error{"no documents directory"});
  if (!db) {
    const std::string& error = db.error().message;
    std::cout << "Failed to initialize Realm: " << error << std::endl;
    std::cerr << "Realm initialization error: " << error << std::endl;
    std::exit(EXIT_FAILURE);
  }
  return std::move(db.value());
}

Database& sharedRealm() {
  static std::once_flag once;
  static std::unique_ptr<Database> instance;
  std::call_once(once, [] { instance = openRealm(); });
  return *instance;
}

}  // namespace pv
