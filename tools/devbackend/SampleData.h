#pragma once

#include <string>
#include <vector>

#include "backend/BackendApi.h"
#include "platform/Expected.h"

namespace pv::devbackend {

// The signed-in user that the sign-in bridge hands to the program.
struct SampleUser {
  std::string uid;
  std::string email;
  std::string accessToken;
  std::string refreshToken;
  std::string workspaceID;
};

// The data set the development backend serves, from a JSON file:
//   {"user": {"uid", "email", "access_token", "refresh_token", "workspace_id"},
//    "workspaces": [...], "memberships": [...], "notes": [...], "abbrs": [...]}
// with the backend's own JSON of each object; every note names its workspace.
struct SampleData {
  SampleUser user;
  std::vector<Json> notes;  // all of them, in the file's order
  backend::Data api;
};

Expected<SampleData> parseSampleData(const std::string& text);
Expected<SampleData> loadSampleData(const std::string& path);

}  // namespace pv::devbackend
