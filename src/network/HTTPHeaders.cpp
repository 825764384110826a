#include "network/HTTPHeaders.h"

#include <algorithm>

namespace pv {
namespace {

bool sameName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

HTTPHeaders::HTTPHeaders(std::initializer_list<Entry> entries) {
  for (const auto& [name, value] : entries) set(name, value);
}

void HTTPHeaders::set(const std::string& name, const std::string& value) {
  for (auto& entry : entries_) {
    if (sameName(entry.first, name)) {
      entry = {name, value};
      return;
    }
  }
  entries_.emplace_back(name, value);
}

void HTTPHeaders::remove(const std::string& name) {
  std::erase_if(entries_, [&](const Entry& entry) { return sameName(entry.first, name); });
}

std::optional<std::string> HTTPHeaders::value(const std::string& name) const {
  for (const auto& entry : entries_)
    if (sameName(entry.first, name)) return entry.second;
  return std::nullopt;
}

}  // namespace pv
