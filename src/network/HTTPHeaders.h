#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pv {

// HTTP headers in the order they were set; names compare ignoring ASCII case.
class HTTPHeaders {
 public:
  using Entry = std::pair<std::string, std::string>;

  HTTPHeaders() = default;
  HTTPHeaders(std::initializer_list<Entry> entries);

  // Sets or replaces, keeping the place of a replaced header.
  void set(const std::string& name, const std::string& value);
  void remove(const std::string& name);
  std::optional<std::string> value(const std::string& name) const;

  const std::vector<Entry>& entries() const { return entries_; }
  bool operator==(const HTTPHeaders&) const = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace pv
