#pragma once

#include <string>
#include <variant>

namespace pv {

// Shape errors of a successful answer.
enum class LunfarError { emptyJSON, failedToParse, notJSON, unknown };

const char* lunfarErrorName(LunfarError error);

// An error of the HTTP client: the transport, the status check or the JSON
// reading of the body.
struct HTTPClientError {
  enum class Kind {
    transport,               // connection refused, reset, closed early, bad URL ...
    timedOut,                // no progress within the request's timeout
    unacceptableStatusCode,  // status outside 200...299
    emptyBody,               // no body where one is needed
    invalidJSON,             // a body that does not parse as JSON
    bodyTooLarge,            // a body past HTTPClient::kMaxBodyBytes
  };

  Kind kind = Kind::transport;
  int statusCode = 0;       // the answer's status when one arrived
  std::string description;  // for the developer; never holds a header value
};

// The failure of a request: the HTTP client's error or a shape error.
class APIError {
 public:
  APIError(HTTPClientError error) : error_(std::move(error)) {}
  APIError(LunfarError error) : error_(error) {}

  const HTTPClientError* httpError() const { return std::get_if<HTTPClientError>(&error_); }
  const LunfarError* lunfarError() const { return std::get_if<LunfarError>(&error_); }

  std::string description() const;

 private:
  std::variant<HTTPClientError, LunfarError> error_;
};

}  // namespace pv
