/*
 * Answers requests to a local copy of the REST API. `route` maps a path to an `Endpoint`,
 * `methodFits` checks the HTTP method, and `answer` builds a status and JSON body from `Data`.
 * Notes and abbreviations go through `page`, which filters by "updated_at" and slices at a
 * "page-N" cursor. Header lookup ignores case, query lookup does not, and for both the first match
 * wins.
 */
#include "backend/BackendApi.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>

namespace pv::backend {
namespace {

// Uses the four-iterator `std::equal`, so names of different length never match.
bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

const std::regex& notesPath() {
  // Built once; group 1 captures the workspace id, which cannot contain a slash.
  static const std::regex path("^/v2/workspaces/([^/]+)/multiple_notes$");
  return path;
}

// One page of the items at least as new as the query's "updated_at".
Answer page(const std::vector<Json>& all, const Request& request, size_t pageSize,
            const char* listKey) {
  std::optional<int64_t> since;
  if (auto text = request.queryItem("updated_at")) {
    char* end = nullptr;
    long long value = std::strtoll(text->c_str(), &end, 10);
    // The whole text must parse: "12x" or an empty value gets a 400.
    if (text->empty() || *end != '\0') return {400, R"({"message":"bad updated_at"})"};
    since = value;
  }
  std::vector<const Json*> matching;
  for (const auto& item : all) {
    auto updatedAt = jsonread::integer(item, "updated_at");
    // Once "updated_at" is given, items with no integer "updated_at" are left out; without it
    // every item matches, in its original order.
    if (!since || (updatedAt && *updatedAt >= *since)) matching.push_back(&item);
  }
  size_t start = 0;
  if (auto key = request.queryItem("last_evaluated_key")) {
    if (key->rfind("page-", 0) != 0) return {400, R"({"message":"bad last_evaluated_key"})"};
    start = std::strtoull(key->c_str() + 5, nullptr, 10);
  }
  // A page size of 0 is treated as 1.
  pageSize = std::max<size_t>(1, pageSize);
  Json body = Json::object();
  body[listKey] = Json::array();
  // A start past the end yields an empty list and no key.
  size_t end = std::min(matching.size(), start + pageSize);
  for (size_t i = start; i < end; ++i) body[listKey].push_back(*matching[i]);
  // With 250 matches and a page size of 100, the first page holds items 0–99 with key "page-100",
  // and "page-200" gives items 200–249 with no key.
  if (end < matching.size()) body["last_evaluated_key"] = "page-" + std::to_string(end);
  return {200, dump(body)};
}

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (sameName(key, name)) return value;
  return std::nullopt;
}

std::optional<std::string> Request::queryItem(std::string_view name) const {
  for (const auto& [key, value] : query)
    if (key == name) return value;
  return std::nullopt;
}

std::optional<Json> Request::json() const { return jsonread::parse(body); }

std::string dump(const Json& json) {
  // A compact dump without ASCII escaping, in which invalid UTF-8 becomes U+FFFD instead of
  // throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Endpoint> route(const std::string& path) {
  if (path == "/v2/workspaces/multiple_memberships") return Endpoint::updateMemberships;
  if (path == "/v2/workspaces") return Endpoint::workspaces;
  if (std::regex_match(path, notesPath())) return Endpoint::multipleNotes;
  if (path == "/v2/abbrs") return Endpoint::abbrs;
  if (path == "/lunfar/log") return Endpoint::log;
  return std::nullopt;
}

bool methodFits(Endpoint endpoint, const std::string& method) {
  switch (endpoint) {
    case Endpoint::updateMemberships:
      return method == "PATCH";
    case Endpoint::multipleNotes:
      return method == "GET" || method == "POST";
    case Endpoint::log:
      return method == "POST";
    // Covers workspaces and abbrs, which are read-only.
    default:
      return method == "GET";
  }
}

Answer answer(const Data& data, Endpoint endpoint, const Request& request) {
  switch (endpoint) {
    case Endpoint::updateMemberships: {
      auto sent = request.json();
      const Json* list = sent ? jsonread::array(*sent, "memberships") : nullptr;
      if (!list) return {400, R"({"message":"memberships missing"})"};
      Json body = {{"access_token", data.accessToken},
                   {"memberships", data.memberships ? Json(*data.memberships) : *list}};
      return {200, dump(body)};
    }
    case Endpoint::workspaces:
      return {200, dump(Json{{"workspaces", data.workspaces}})};
    case Endpoint::multipleNotes: {
      std::smatch match;
      // Runs the regex again to get the workspace id; this relies on `route` having already
      // matched the path.
      std::regex_match(request.path, match, notesPath());
      auto it = data.notes.find(match[1].str());
      // Static, so the reference handed to `page` stays valid. An unknown workspace gets a 200
      // with an empty list.
      static const std::vector<Json> none;
      return page(it == data.notes.end() ? none : it->second, request, data.pageSize, "notes");
    }
    case Endpoint::abbrs:
      return page(data.abbrs, request, data.pageSize, "abbrs");
    case Endpoint::log:
      return {200, R"({"result":"ok"})"};
  }
  // Reached only if the endpoint holds a value outside the enum.
  return {500, "{}"};
}

}  // namespace pv::backend
