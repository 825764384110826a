#include "network/Endpoints.h"

#include "network/RequestParts.h"

namespace pv {
namespace {

Json pageParameters(const std::optional<int64_t>& updatedAt,
                    const std::optional<std::string>& lastEvaluatedKey) {
  Json parameters = Json::object();
  if (updatedAt) parameters["updated_at"] = *updatedAt;
  if (lastEvaluatedKey) parameters["last_evaluated_key"] = *lastEvaluatedKey;
  return parameters;
}

}  // namespace

std::string multipleNotesEndpoint(const std::string& workspaceID) {
  return "/workspaces/" + percentEscaped(workspaceID) + "/multiple_notes";
}

std::optional<Json> APIUpdateMultipleMemberships::parameters() const {
  Json list = Json::array();
  for (const auto& membership : memberships) list.push_back(membership.toDictionary());
  return Json{{"memberships", std::move(list)}};
}

std::optional<Json> APIGetMultipleNotes::parameters() const {
  if (!ids.empty()) return Json{{"ids", ids}};
  return pageParameters(updatedAt, lastEvaluatedKey);
}

std::optional<Json> APIGetAbbr::parameters() const {
  return pageParameters(updatedAt, lastEvaluatedKey);
}

}  // namespace pv
