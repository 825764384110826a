#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/document/JsonReader.h"
#include "model/workspaces/Workspace.h"
#include "model/workspaces/WorkspaceMembership.h"

namespace pv {

// The memberships update's answer. Decoding stores every membership it
// carries, overriding the local copy, once the token has been read.
struct APIUpdateMultipleMembershipsResponse {
  std::string accessToken;
  std::vector<WorkspaceMembership> memberships;

  static std::optional<APIUpdateMultipleMembershipsResponse> fromJSON(const Json& json);
};

// The user's workspaces; decoding stores each one that merges.
struct GetWorkspacesResponse {
  std::vector<Workspace> workspaces;

  static std::optional<GetWorkspacesResponse> fromJSON(const Json& json);
};

// One page of a workspace's notes, stored later by the sync.
struct APIGetMultipleNotesResponse {
  std::vector<Json> remoteNotes;
  // Present when another page follows.
  std::optional<std::string> lastEvaluatedKey;

  static std::optional<APIGetMultipleNotesResponse> fromJSON(const Json& json);
};

// One page of the user's abbreviations; never fails to decode.
struct APIGetAbbrResponse {
  std::vector<Json> abbrs;
  std::optional<std::string> lastEvaluatedKey;

  static std::optional<APIGetAbbrResponse> fromJSON(const Json& json);
};

}  // namespace pv
