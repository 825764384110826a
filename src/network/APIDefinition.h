#pragma once

#include <concepts>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "model/document/JsonReader.h"
#include "network/HTTPHeaders.h"

class QHttpMultiPart;

namespace pv {

enum class QZHTTPMethod { get, post, put, patch, delete_ };

// "GET", "POST", ... as sent.
const char* httpMethodName(QZHTTPMethod method);
// The case name as the console line prints it: "get", "patch", ...
const char* printedName(QZHTTPMethod method);

enum class HTTPVersion { v2 };

const char* rawValue(HTTPVersion version);
std::optional<HTTPVersion> httpVersionFromRawValue(std::string_view text);

// A type built from the JSON value of an answer; none when the JSON does
// not have the expected shape.
template <typename T>
concept ResultConvertible = requires(const Json& json) {
  { T::fromJSON(json) } -> std::same_as<std::optional<T>>;
};

// An answer whose body is ignored.
struct EmptyResult {
  static std::optional<EmptyResult> fromJSON(const Json&) { return EmptyResult{}; }
};

// The description of one backend request. A concrete definition names its
// answer type as `Result` and overrides what differs from the defaults.
class APIDefinition {
 public:
  virtual ~APIDefinition() = default;

  virtual std::string path() const = 0;
  virtual QZHTTPMethod method() const = 0;
  // A JSON object: query items for GET, the JSON body otherwise.
  virtual std::optional<Json> parameters() const { return std::nullopt; }
  virtual double timeout() const { return 5.0; }
  // Laid over the default headers: a non-empty value sets, an empty one removes.
  virtual HTTPHeaders headers() const { return {}; }
  virtual HTTPVersion version() const { return HTTPVersion::v2; }
  // Adds parts of its own to a multipart upload.
  virtual void multipartFormBuilder(QHttpMultiPart&) const {}
  // Replaces the environment's API base and the version segment.
  virtual std::optional<std::string> baseURL() const { return std::nullopt; }
};

template <typename D>
concept Definition = std::derived_from<D, APIDefinition> && ResultConvertible<typename D::Result>;

}  // namespace pv
