#include "network/EndpointResponses.h"

namespace pv {
namespace {

std::vector<Json> objectsOf(const Json* array) {
  std::vector<Json> objects;
  if (!array) return objects;
  for (const auto& element : *array)
    if (element.is_object()) objects.push_back(element);
  return objects;
}

}  // namespace

std::optional<APIUpdateMultipleMembershipsResponse> APIUpdateMultipleMembershipsResponse::fromJSON(
    const Json& json) {
  const Json* list = jsonread::array(json, "memberships");
  if (!list) return std::nullopt;
  auto token = jsonread::string(json, "access_token");
  if (!token) return std::nullopt;

  APIUpdateMultipleMembershipsResponse response{*token, {}};
  for (const auto& element : *list) {
    if (auto membership = WorkspaceMembership::upsertFromJSON(element, true))
      response.memberships.push_back(std::move(*membership));
  }
  return response;
}

std::optional<GetWorkspacesResponse> GetWorkspacesResponse::fromJSON(const Json& json) {
  const Json* list = jsonread::array(json, "workspaces");
  if (!list) return std::nullopt;
  GetWorkspacesResponse response;
  for (const auto& element : *list) {
    if (auto workspace = Workspace::upsertFromJSON(element))
      response.workspaces.push_back(std::move(*workspace));
  }
  return response;
}

std::optional<APIGetMultipleNotesResponse> APIGetMultipleNotesResponse::fromJSON(const Json& json) {
  const Json* list = jsonread::array(json, "notes");
  if (!list) return std::nullopt;
  return APIGetMultipleNotesResponse{objectsOf(list), jsonread::string(json, "last_evaluated_key")};
}

std::optional<APIGetAbbrResponse> APIGetAbbrResponse::fromJSON(const Json& json) {
  return APIGetAbbrResponse{objectsOf(jsonread::array(json, "abbrs")),
                            jsonread::string(json, "last_evaluated_key")};
}

}  // namespace pv
