#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/document/JsonReader.h"

namespace pv::backend {

// One request as a server received it.
struct Request {
  std::string method;                                      // "GET", "PATCH", ...
  std::string path;                                        // "/v2/abbrs"
  std::string rawQuery;                                    // as sent, still percent-escaped
  std::vector<std::pair<std::string, std::string>> query;  // decoded items
  std::vector<std::pair<std::string, std::string>> headers = {};
  std::string body;

  // Header names compare ignoring case.
  std::optional<std::string> header(std::string_view name) const;
  std::optional<std::string> queryItem(std::string_view name) const;
  std::optional<Json> json() const;
};

enum class Endpoint { updateMemberships, workspaces, multipleNotes, abbrs, log };

// What the REST API serves.
struct Data {
  std::vector<Json> workspaces;
  std::map<std::string, std::vector<Json>> notes;  // by workspace id
  std::vector<Json> abbrs;
  // The memberships of the update's answer; without them it echoes the sent ones.
  std::optional<std::vector<Json>> memberships;
  std::string accessToken;
  size_t pageSize = 100;
};

struct Answer {
  int status = 200;
  std::string body;
};

// The API's routes, under "/v2" (and the log service's "/lunfar/log"):
//
//   PATCH /v2/workspaces/multiple_memberships  {"access_token", "memberships"}
//   GET   /v2/workspaces                       {"workspaces"}
//   GET   /v2/workspaces/<id>/multiple_notes   {"notes", "last_evaluated_key"?}
//   GET   /v2/abbrs                            {"abbrs", "last_evaluated_key"?}
//   POST  /lunfar/log
std::optional<Endpoint> route(const std::string& path);
bool methodFits(Endpoint endpoint, const std::string& method);

// The answer of an endpoint whose method fits. Notes and abbreviations are
// served in pages of pageSize items with "updated_at" at least the query's
// "updated_at"; a page followed by more carries "last_evaluated_key", which
// the next request sends back.
Answer answer(const Data& data, Endpoint endpoint, const Request& request);

// JSON text that never fails on invalid UTF-8.
std::string dump(const Json& json);

}  // namespace pv::backend
