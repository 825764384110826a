#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Keychain.h"

namespace pv {

// The signed-in user's identifiers and tokens, kept as keychain items; the
// presence of "uid" is what makes the user signed in.
class AuthManager {
 public:
  static constexpr const char* kUID = "uid";
  static constexpr const char* kEmail = "email";
  static constexpr const char* kAccessToken = "accessToken";
  static constexpr const char* kRefreshToken = "refreshToken";
  static constexpr const char* kWorkspaceID = "workspaceID";
  static constexpr const char* kAbbrUpdatedAt = "abbrUpdatedAt";

  static AuthManager& shared();

  // The installed keychain; without one every operation fails.
  Keychain& keychain();

  // A read whose failure counts as a missing item, as every caller treats it.
  std::optional<std::string> value(const std::string& key);

  // Removes every sign-in item but "email", then tells the sign-out
  // listeners, in the order they were added.
  void logout();

  // Called inside logout(), after the removals; for the life of the process.
  void addSignOutListener(std::function<void()> listener);

 private:
  AuthManager() = default;

  std::vector<std::function<void()>> signOutListeners_;
};

}  // namespace pv
