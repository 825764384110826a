#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/workspaces/WorkspaceMembership.h"
#include "network/APIDefinition.h"
#include "network/EndpointResponses.h"

namespace pv {

inline constexpr const char* updateMembershipsEndpoint = "/workspaces/multiple_memberships";
inline constexpr const char* workspacesEndpoint = "/workspaces";
inline constexpr const char* abbrsEndpoint = "/abbrs";
// The workspace id is escaped, so no id can reach another path.
std::string multipleNotesEndpoint(const std::string& workspaceID);

// Sends the user's memberships; the answer carries the backend's ones and
// a fresh access token.
class APIUpdateMultipleMemberships final : public APIDefinition {
 public:
  using Result = APIUpdateMultipleMembershipsResponse;

  explicit APIUpdateMultipleMemberships(std::vector<WorkspaceMembership> memberships)
      : memberships(std::move(memberships)) {}

  std::string path() const override { return updateMembershipsEndpoint; }
  QZHTTPMethod method() const override { return QZHTTPMethod::patch; }
  std::optional<Json> parameters() const override;

  const std::vector<WorkspaceMembership> memberships;
};

class APIGetWorkspaces final : public APIDefinition {
 public:
  using Result = GetWorkspacesResponse;

  std::string path() const override { return workspacesEndpoint; }
  QZHTTPMethod method() const override { return QZHTTPMethod::get; }
};

// One page of a workspace's notes changed since `updatedAt`, or the notes
// with the given ids (a POST).
class APIGetMultipleNotes final : public APIDefinition {
 public:
  using Result = APIGetMultipleNotesResponse;

  APIGetMultipleNotes(std::string workspaceID, std::vector<std::string> ids,
                      std::optional<int64_t> updatedAt, std::optional<std::string> lastEvaluatedKey)
      : workspaceID(std::move(workspaceID)),
        ids(std::move(ids)),
        updatedAt(updatedAt),
        lastEvaluatedKey(std::move(lastEvaluatedKey)) {}

  std::string path() const override { return multipleNotesEndpoint(workspaceID); }
  QZHTTPMethod method() const override {
    return ids.empty() ? QZHTTPMethod::get : QZHTTPMethod::post;
  }
  std::optional<Json> parameters() const override;

  const std::string workspaceID;
  const std::vector<std::string> ids;
  const std::optional<int64_t> updatedAt;
  const std::optional<std::string> lastEvaluatedKey;
};

// One page of the user's abbreviations changed since `updatedAt`.
class APIGetAbbr final : public APIDefinition {
 public:
  using Result = APIGetAbbrResponse;

  APIGetAbbr(std::optional<int64_t> updatedAt, std::optional<std::string> lastEvaluatedKey)
      : updatedAt(updatedAt), lastEvaluatedKey(std::move(lastEvaluatedKey)) {}

  std::string path() const override { return abbrsEndpoint; }
  QZHTTPMethod method() const override { return QZHTTPMethod::get; }
  std::optional<Json> parameters() const override;

  const std::optional<int64_t> updatedAt;
  const std::optional<std::string> lastEvaluatedKey;
};

}  // namespace pv
