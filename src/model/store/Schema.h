#pragma once

#include <string>
#include <vector>

namespace pv {

struct TableSchema {
  std::string name;
  std::string createStatement;
};

// Every table of the database file, one per model class, named after it.
// Embedded records live in child tables keyed by owner and position.
const std::vector<TableSchema>& databaseSchema();

// Indexes that the lookups need.
const std::vector<TableSchema>& databaseIndexes();

}  // namespace pv
