#pragma once

#include "platform/Accessibility.h"

namespace pv {

// Listening to every key and synthesising keys needs an X server that
// offers the RECORD and XTEST extensions. Under Wayland neither reaches
// other programs, so the program is not trusted there.
class X11Accessibility final : public Accessibility {
 public:
  bool isProcessTrusted() override;
  std::string untrustedReason() override;
};

}  // namespace pv
