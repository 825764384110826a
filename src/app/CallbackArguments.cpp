/*
 * Copies each callback argument into memory kept for the rest of the process's life, zeroes the
 * original bytes and points argv at the copy.
 */
#include "app/CallbackArguments.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <vector>

namespace pv {

void hideCallbackArguments(int argc, char** argv) {
  // argv keeps pointing at them until the process ends.
  static std::vector<std::unique_ptr<char[]>> copies;
  for (int i = 1; i < argc; ++i) {
    // The case-insensitive match on the scheme's ten characters also catches MacPravik:x; argv[0]
    // is never touched.
    if (strncasecmp(argv[i], "macpravik:", 10) != 0) continue;
    std::size_t length = std::strlen(argv[i]);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), argv[i], length + 1);
    std::memset(argv[i], 0, length);
    argv[i] = copy.get();
    copies.push_back(std::move(copy));
  }
}

}  // namespace pv
