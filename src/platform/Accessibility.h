#pragma once

#include <string>

namespace pv {

// Whether the program may listen to and synthesise key events.
class Accessibility {
 public:
  virtual ~Accessibility() = default;
  virtual bool isProcessTrusted() = 0;
  // Why the program is not trusted, in a sentence for the user; empty when
  // there is nothing more to say.
  virtual std::string untrustedReason() { return {}; }
};

}  // namespace pv
