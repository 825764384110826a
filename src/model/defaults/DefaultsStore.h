#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/document/JsonReader.h"

namespace pv {

// A user-defaults domain: typed values by key, kept in a JSON file that is
// replaced atomically on every change, so that a crash leaves either the old
// or the new file. Values are JSON values whose types survive a restart: an
// integer stays an integer, 1.5 a double, "3" a text, and bytes (a JSON
// binary value) stay bytes. A file that cannot be read, or an entry of a
// form it does not know, reads as missing; the next change writes a clean file.
// So does an entry nested deeper than any value the program keeps, and such a
// value is not stored. Safe from any thread.
class DefaultsStore {
 public:
  // Without a path the values live in memory only.
  explicit DefaultsStore(std::optional<std::filesystem::path> path);

  std::optional<Json> object(const std::string& key) const;
  // False when the value is refused (nested too deeply) or the file could
  // not be written; a value that was taken is kept in memory all the same.
  bool set(const std::string& key, Json value);
  void remove(const std::string& key);
  // Writes the file again; changes are written at once, so this only repairs
  // a file that a failed write left behind.
  bool synchronize();

  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  bool writeFile();

  std::optional<std::filesystem::path> path_;
  mutable std::mutex mutex_;
  std::map<std::string, Json> values_;
};

}  // namespace pv
