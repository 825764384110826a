#include "model/variables/Link.h"

#include <nlohmann/json.hpp>

#include "model/text/Uuid.h"

namespace pv {

Link::Link() : id(newUuid()) {}

Json Link::toDictionary() const { return Json{{"id", id}, {"url", url}, {"title", title}}; }

std::optional<Link> linkFromJSON(const Json& json) {
  auto id = jsonread::string(json, "id");
  auto url = jsonread::string(json, "url");
  auto title = jsonread::string(json, "title");
  if (!id || !url || !title) return std::nullopt;
  // The record is never stored, so it is filled without a write transaction.
  Link link;
  link.id = *id;
  link.url = *url;
  link.title = *title;
  return link;
}

Link makeLink(const std::string& url, const std::string& title) {
  Link link;
  link.url = url;
  link.title = title;
  return link;
}

}  // namespace pv
