#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

namespace pv {

// A read-only view of its storage; nothing adds or removes elements.
template <typename Element>
struct DisplacingBuffer {
  using value_type = Element;
  using const_iterator = typename std::vector<Element>::const_iterator;

  int maxSize = 0;
  std::vector<Element> storage;

  const_iterator begin() const { return storage.begin(); }
  const_iterator end() const { return storage.end(); }
  size_t size() const { return storage.size(); }
  bool empty() const { return storage.empty(); }
  const Element& operator[](size_t index) const { return storage[index]; }
};

// Described as its storage is: the elements in brackets.
template <typename Element>
std::ostream& operator<<(std::ostream& out, const DisplacingBuffer<Element>& buffer) {
  out << '[';
  for (size_t i = 0; i < buffer.size(); ++i) out << (i ? ", " : "") << buffer[i];
  return out << ']';
}

}  // namespace pv
