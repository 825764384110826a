#pragma once

#include <sqlite3.h>

#include <string>

namespace pv::test {

// Interrupts the next run of a statement whose SQL begins with `prefix`, as
// a signal or a cancelled step would, once; later runs go through.
class InterruptNextRun {
 public:
  InterruptNextRun(sqlite3* db, std::string prefix) : db_(db), prefix_(std::move(prefix)) {
    sqlite3_progress_handler(db_, 1, &InterruptNextRun::onProgress, this);
  }
  ~InterruptNextRun() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
  InterruptNextRun(const InterruptNextRun&) = delete;
  InterruptNextRun& operator=(const InterruptNextRun&) = delete;

  bool fired() const { return fired_; }

 private:
  static int onProgress(void* context) {
    auto* self = static_cast<InterruptNextRun*>(context);
    if (self->fired_) return 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(self->db_, nullptr); s;
         s = sqlite3_next_stmt(self->db_, s)) {
      if (sqlite3_stmt_busy(s) && std::string(sqlite3_sql(s)).rfind(self->prefix_, 0) == 0) {
        self->fired_ = true;
        return 1;
      }
    }
    return 0;
  }

  sqlite3* db_;
  std::string prefix_;
  bool fired_ = false;
};

}  // namespace pv::test
