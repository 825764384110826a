#pragma once

#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/store/Database.h"

namespace pv {

// What every database object class has: fetch by id, save with every column
// written, delete, count, copy-out in order. A class T provides
//   static constexpr const char* kTable;
//   static const std::vector<const char*>& columnNames();  // "id" first
//   void bindColumns(SQLite::Statement&) const;            // in that order, from 1
//   static T fromRow(SQLite::Statement&);                  // columns in that order
// and, when it owns embedded lists, void saveChildren(SQLite::Database&) const.
// Objects are values: a change is stored by saving the object again.
template <typename T>
class RealmFetchable {
 public:
  static std::optional<T> fetchObject(const std::string& id) {
    try {
      auto& query = sharedRealm().cached(selectSql() + " WHERE id = ?");
      query.bind(1, id);
      if (query.executeStep()) {
        T object = T::fromRow(query);
        query.reset();
        return object;
      }
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }

  // Runs the block in the open write transaction, else in a new one; false
  // when the write was dropped (see Database::write).
  static bool performWrite(const std::function<void()>& block) {
    return sharedRealm().write(block);
  }

  // Inserts the object, or overwrites every column of the stored one; false
  // when the write was dropped.
  bool saveObject() const {
    const T& self = static_cast<const T&>(*this);
    return sharedRealm().write([&] {
      auto& db = sharedRealm();
      auto& upsert = db.cached(upsertSql());
      self.bindColumns(upsert);
      upsert.exec();
      if constexpr (requires { self.saveChildren(db.sql()); }) self.saveChildren(db.sql());
    });
  }

  bool deleteObject() const {
    const T& self = static_cast<const T&>(*this);
    return sharedRealm().write([&] {
      auto& remove =
          sharedRealm().cached(std::string("DELETE FROM ") + T::kTable + " WHERE id = ?");
      remove.bind(1, self.id);
      remove.exec();
    });
  }

  static std::vector<T> fetchAllObjects() { return query(""); }

  static void deleteAllObjects() {
    sharedRealm().write([] { sharedRealm().sql().exec(std::string("DELETE FROM ") + T::kTable); });
  }

  static int64_t countObjects() { return count(""); }

  // Objects matching the SQL condition (empty: all), copied out in the
  // database's order unless the condition orders them.
  static std::vector<T> query(const std::string& condition,
                              const std::function<void(SQLite::Statement&)>& bind = {}) {
    std::vector<T> objects;
    try {
      SQLite::Statement statement(sharedRealm().sql(),
                                  selectSql() + (condition.empty() ? "" : " WHERE " + condition));
      if (bind) bind(statement);
      while (statement.executeStep()) objects.push_back(T::fromRow(statement));
    } catch (const std::exception&) {
    }
    return objects;
  }

  static int64_t count(const std::string& condition,
                       const std::function<void(SQLite::Statement&)>& bind = {}) {
    try {
      SQLite::Statement statement(sharedRealm().sql(),
                                  std::string("SELECT COUNT(*) FROM ") + T::kTable +
                                      (condition.empty() ? "" : " WHERE " + condition));
      if (bind) bind(statement);
      if (statement.executeStep()) return statement.getColumn(0).getInt64();
    } catch (const std::exception&) {
    }
    return 0;
  }

  static const std::string& selectSql() {
    static const std::string sql = [] {
      std::string s = "SELECT ";
      const auto& names = T::columnNames();
      for (size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + std::string(names[i]);
      return s + " FROM " + T::kTable;
    }();
    return sql;
  }

 private:
  static const std::string& upsertSql() {
    static const std::string sql = [] {
      const auto& names = T::columnNames();
      std::string columns, values, updates;
      for (size_t i = 0; i < names.size(); ++i) {
        columns += (i ? ", " : "") + std::string(names[i]);
        values += i ? ", ?" : "?";
        if (i) updates += (i > 1 ? ", " : "") + std::string(names[i]) + " = excluded." + names[i];
      }
      return std::string("INSERT INTO ") + T::kTable + " (" + columns + ") VALUES (" + values +
             ") ON CONFLICT(id) DO UPDATE SET " + updates;
    }();
    return sql;
  }
};

// A list held by an object, copied out in list order.
template <typename E>
std::vector<E> listToArray(const std::vector<E>& list) {
  return list;
}

}  // namespace pv
