#pragma once

#include <string>

#include "devbackend/SampleData.h"

namespace pv::devbackend {

// "macpravik://auth?uid=...&workspace_id=...", each value percent-encoded.
std::string signInCallbackURL(const SampleUser& user);

// The sign-in bridge: one button that opens the program's callback.
std::string bridgePage(const SampleUser& user);

// Every workspace with its notes and the abbreviations that expand them.
std::string workspacesPage(const SampleData& data);

}  // namespace pv::devbackend
