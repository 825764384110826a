#include "network/Endpoints.h"

namespace pv {
namespace {

std::string escapedSegment(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Json pageParameters(const std::optional<int64_t>& updatedAt,
                    const std::optional<std::string>& lastEvaluatedKey) {
  Json parameters = Json::object();
  if (updatedAt) parameters["updated_at"] = *updatedAt;
  if (lastEvaluatedKey) parameters["last_evaluated_key"] = *lastEvaluatedKey;
  return parameters;
}

}  // namespace

std::string multipleNotesEndpoint(const std::string& workspaceID) {
  return "/workspaces/" + escapedSegment(workspaceID) + "/multiple_notes";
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
