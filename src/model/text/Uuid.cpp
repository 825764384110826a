/*
 * Builds a version 4 UUID from two 64-bit draws of one generator, seeded once from six
 * random_device values.
 */
#include "model/text/Uuid.h"

#include <cstdint>
#include <random>

namespace pv {

std::string newUuid() {
  static std::mt19937_64 engine{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  uint64_t high = engine();
  uint64_t low = engine();
  // Bits 12 to 15 of high are the thirteenth hex digit, so the third group always starts with 4.
  high = (high & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
  // Setting the top two bits to 10 makes the fourth group start with 8, 9, A or B.
  low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;    // RFC 4122 variant

  static const char* kDigits = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  // Nibble i sits at shift 60 - 4i, so digits come out most significant first.
  auto put = [&](uint64_t bits, int fromNibble, int count) {
    for (int i = fromNibble; i < fromNibble + count; ++i)
      text += kDigits[(bits >> (60 - 4 * i)) & 0xF];
  };
  put(high, 0, 8);
  text += '-';
  put(high, 8, 4);
  text += '-';
  put(high, 12, 4);
  text += '-';
  put(low, 0, 4);
  text += '-';
  put(low, 4, 12);
  return text;
}

}  // namespace pv
