#pragma once

#include <optional>
#include <utility>

namespace pv {

// What an upsert gives: the stored or kept object, or none. None with
// writeDropped() when the object was sound but the store did not take the
// write (locked past the busy timeout, a full disk, an I/O error), so the
// caller can fetch it again; none without it when a required key was missing.
template <typename T>
class UpsertResult : public std::optional<T> {
 public:
  UpsertResult(std::nullopt_t = std::nullopt) {}
  UpsertResult(T value) : std::optional<T>(std::move(value)) {}
  UpsertResult(std::optional<T> value) : std::optional<T>(std::move(value)) {}

  static UpsertResult dropped() {
    UpsertResult result;
    result.writeDropped_ = true;
    return result;
  }

  bool writeDropped() const { return writeDropped_; }

 private:
  bool writeDropped_ = false;
};

}  // namespace pv
