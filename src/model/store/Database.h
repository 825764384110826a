#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/Expected.h"

namespace pv {

// The one process-wide database on "myRealm.realm" in the documents
// directory. Opened on first use and never closed; a file that cannot be
// opened ends the program. Used only from the main thread.
class Database {
 public:
  static constexpr const char* kFileName = "myRealm.realm";

  SQLite::Database& sql() { return *db_; }
  const std::filesystem::path& path() const { return path_; }

  // A prepared statement kept for the life of the instance, reset and
  // unbound. Not for use while the same statement is still being stepped.
  SQLite::Statement& cached(const std::string& sql);

  bool isInWriteTransaction() const { return depth_ > 0; }

  // How long a write waits for another process's lock on the file before it
  // is dropped; well under a request's timeout, as the main thread waits.
  static constexpr int kBusyTimeoutMs = 1000;

  // Runs the block inside the open write transaction, else inside a new one
  // that commits afterwards. When a new transaction cannot be opened or
  // committed, or the block fails, its changes are dropped and this gives
  // false. Inside an open write it gives true: the caller's commit decides.
  bool write(const std::function<void()>& block);

  // Opens the file, or gives the error's description; the file is not
  // changed when opening fails.
  static Expected<std::unique_ptr<Database>> open(const std::filesystem::path& path);

 private:
  Database(std::unique_ptr<SQLite::Database> db, std::filesystem::path path)
      : db_(std::move(db)), path_(std::move(path)) {}

  std::unique_ptr<SQLite::Database> db_;
  std::filesystem::path path_;
  std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
  int depth_ = 0;
};

// The shared instance; the first call opens it (openRealm).
Database& sharedRealm();

// Opens the database at the documents directory, or prints the two failure
// messages and ends the program.
std::unique_ptr<Database> openRealm();

}  // namespace pv
