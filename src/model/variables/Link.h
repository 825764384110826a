#pragma once

#include <optional>
#include <string>

#include "model/document/JsonReader.h"

namespace pv {

// A URL with a title: an embedded record that no object holds yet.
struct Link {
  Link();

  std::string id;
  std::string url;
  std::string title;

  Json toDictionary() const;
};

// None unless "id", "url" and "title" are all strings.
std::optional<Link> linkFromJSON(const Json& json);

// A new link, with a new id, for the URL and title.
Link makeLink(const std::string& url, const std::string& title);

}  // namespace pv
