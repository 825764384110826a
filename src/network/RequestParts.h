#pragma once

#include <string>
#include <string_view>

#include "model/document/JsonReader.h"
#include "network/APIDefinition.h"
#include "network/HTTPHeaders.h"

namespace pv {

// "type", "api-version", and from the sign-in store "Authorization" (a
// non-empty access token) and "user-id" (any stored uid, even empty).
HTTPHeaders defaultHeaders();

// The default headers with the definition's own laid over them.
HTTPHeaders requestHeaders(const APIDefinition& definition);

// The base (the definition's own, or the environment's with the version
// segment) joined with the path by exactly one "/".
std::string requestURL(const APIDefinition& definition);

// Joins a path to a base, inserting "/" unless the path starts with one.
std::string joinPath(const std::string& base, const std::string& path);

// Escapes every byte as "%XX" but the unreserved characters and `alsoKept`.
std::string percentEscaped(const std::string& text, std::string_view alsoKept = "");

// The parameters as percent-escaped query items in ascending order of key;
// arrays as "key[]" items, nested objects as "key[sub]", booleans as 1 or 0.
std::string urlEncodedQuery(const Json& parameters);

// The URL with the query items of the parameters appended.
std::string urlWithQuery(const std::string& url, const Json& parameters);

}  // namespace pv
