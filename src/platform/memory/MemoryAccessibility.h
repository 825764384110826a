#pragma once

#include <string>

#include "platform/Accessibility.h"

namespace pv {

// Trust as the test sets it.
class MemoryAccessibility final : public Accessibility {
 public:
  bool isProcessTrusted() override { return trusted; }
  std::string untrustedReason() override { return trusted ? std::string() : reason; }

  bool trusted = true;
  std::string reason = "The keyboard cannot be watched in this test.";
};

}  // namespace pv
