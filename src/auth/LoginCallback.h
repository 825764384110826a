#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pv {

// What the web application hands over when the user has signed in there:
// macpravik://auth?uid=...&email=...&access_token=...&refresh_token=...&workspace_id=...
struct LoginCallback {
  std::string uid;
  std::string email;
  std::string accessToken;
  std::string refreshToken;
  std::string workspaceID;
};

// The query's items by name, percent-decoded: a later item replaces an
// earlier one of the same name, a bare name (no "=") removes it.
std::map<std::string, std::string> queryDictionary(std::string_view query);

// The callback the URL carries, or none when its scheme is not exactly
// "macpravik", it is not a valid URL, its host is not exactly "auth" or an
// item is missing. An empty value counts as present.
std::optional<LoginCallback> parseLoginCallback(std::string_view url);

// Takes a callback URL while a sign-in started from this program is
// pending: stores the five sign-in items, publishes the signed-in state and
// asks for the popover (force set). Anything else changes nothing and says
// nothing, since any web page can open such a URL.
void handleOpenURL(std::string_view url,
                   const std::function<void(bool force)>& decideLaunchPresentation);

}  // namespace pv
