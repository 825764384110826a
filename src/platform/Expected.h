#pragma once

#include <string>
#include <utility>
#include <variant>

namespace pv {

// An error carried by value across layers; no exceptions cross them.
struct Error {
  std::string message;
};

// A value or an error.
template <typename T, typename E = Error>
class Expected {
 public:
  Expected(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Expected(E error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const { return std::get<0>(data_); }
  T& value() { return std::get<0>(data_); }
  const E& error() const { return std::get<1>(data_); }

 private:
  std::variant<T, E> data_;
};

// Success or an error.
struct Status {
  static Status success() { return Status{}; }
  static Status failure(std::string message) { return Status{false, std::move(message)}; }

  bool ok() const { return succeeded; }
  explicit operator bool() const { return succeeded; }

  bool succeeded = true;
  std::string message;
};

}  // namespace pv
