#pragma once

namespace pv {

// Whether the program may listen to and synthesise key events.
class Accessibility {
 public:
  virtual ~Accessibility() = default;
  virtual bool isProcessTrusted() = 0;
};

}  // namespace pv
