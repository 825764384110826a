#include "network/APIError.h"

namespace pv {

const char* lunfarErrorName(LunfarError error) {
  switch (error) {
    case LunfarError::emptyJSON:
      return "emptyJSON";
    case LunfarError::failedToParse:
      return "failedToParse";
    case LunfarError::notJSON:
      return "notJSON";
    case LunfarError::unknown:
      break;
  }
  return "unknown";
}

std::string APIError::description() const {
  if (auto* lunfar = lunfarError()) return std::string("LunfarError.") + lunfarErrorName(*lunfar);
  const auto& http = *httpError();
  std::string text;
  switch (http.kind) {
    case HTTPClientError::Kind::transport:
      text = "transport error";
      break;
    case HTTPClientError::Kind::timedOut:
      text = "timed out";
      break;
    case HTTPClientError::Kind::unacceptableStatusCode:
      text = "unacceptable status code " + std::to_string(http.statusCode);
      break;
    case HTTPClientError::Kind::emptyBody:
      text = "empty body";
      break;
    case HTTPClientError::Kind::invalidJSON:
      text = "body is not JSON";
      break;
    case HTTPClientError::Kind::bodyTooLarge:
      text = "body too large";
      break;
  }
  if (!http.description.empty()) text += ": " + http.description;
  return text;
}

}  // namespace pv
