#include "network/RequestParts.h"

#include <algorithm>
#include <vector>

#include "model/signin/AuthManager.h"
#include "network/BuildSettings.h"

namespace pv {
namespace {

// A query may hold "/" and "?" as they are.
std::string escape(const std::string& text) { return percentEscaped(text, "/?"); }

std::string printed(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_null()) return "";
  return value.dump();
}

void appendComponents(const std::string& key, const Json& value,
                      std::vector<std::pair<std::string, std::string>>& out) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it)
      appendComponents(key + "[" + it.key() + "]", it.value(), out);
  } else if (value.is_array()) {
    for (const auto& element : value) appendComponents(key + "[]", element, out);
  } else {
    out.emplace_back(escape(key), escape(printed(value)));
  }
}

}  // namespace

std::string percentEscaped(const std::string& text, std::string_view alsoKept) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved || alsoKept.find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

HTTPHeaders defaultHeaders() {
  HTTPHeaders headers{{"type", "mac"}, {"api-version", "v1"}};
  // A keychain failure leaves a header out, as a missing item does.
  auto& auth = AuthManager::shared();
  auto token = auth.value(AuthManager::kAccessToken);
  if (token && !token->empty()) headers.set("Authorization", "Bearer " + *token);
  if (auto uid = auth.value(AuthManager::kUID)) headers.set("user-id", *uid);
  return headers;
}

HTTPHeaders requestHeaders(const APIDefinition& definition) {
  HTTPHeaders headers = defaultHeaders();
  HTTPHeaders own = definition.headers();
  for (const auto& [name, value] : own.entries()) {
    if (value.empty())
      headers.remove(name);
    else
      headers.set(name, value);
  }
  return headers;
}

std::string joinPath(const std::string& base, const std::string& path) {
  if (!path.empty() && path.front() == '/') return base + path;
  return base + "/" + path;
}

std::string requestURL(const APIDefinition& definition) {
  std::string base;
  if (auto own = definition.baseURL())
    base = *own;
  else
    base = apiBase() + "/" + rawValue(definition.version());
  return joinPath(base, definition.path());
}

std::string urlEncodedQuery(const Json& parameters) {
  if (!parameters.is_object()) return "";
  // nlohmann keeps object members sorted by key already; sort anyway so the
  // order does not hang on the JSON library's map.
  std::vector<std::string> keys;
  for (auto it = parameters.begin(); it != parameters.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  std::vector<std::pair<std::string, std::string>> components;
  for (const auto& key : keys) appendComponents(key, parameters.at(key), components);
  std::string query;
  for (const auto& [key, value] : components) {
    if (!query.empty()) query += '&';
    query += key + "=" + value;
  }
  return query;
}

std::string urlWithQuery(const std::string& url, const Json& parameters) {
  std::string query = urlEncodedQuery(parameters);
  if (query.empty()) return url;
  return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

}  // namespace pv
