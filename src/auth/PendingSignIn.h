#pragma once

#include <optional>

namespace pv {

// A sign-in started from this program. The callback URL can be opened by
// any web page, so it is only taken while one is pending.
class PendingSignIn {
 public:
  // How long a started sign-in waits for its callback.
  static constexpr double kLifetimeSeconds = 15 * 60;

  static PendingSignIn& shared();

  // The user asked to sign in (the popover's "Login", the sign-in view).
  void begin();
  // Whether a callback may be taken now.
  bool isPending() const;
  // A callback was taken: the next one needs a new sign-in.
  void end();

 private:
  std::optional<double> startedAt_;
};

}  // namespace pv
