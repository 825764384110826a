#pragma once

#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

#include "network/APIDefinition.h"
#include "network/HTTPClient.h"
#include "network/RequestParts.h"
#include "network/Single.h"

class QHttpMultiPart;

namespace pv {

// The answer as a result: the HTTP client's error, then the shape of the
// JSON, then the answer type's own decoding, in that order.
template <ResultConvertible R>
Expected<R, APIError> mapResponse(JSONResponse response) {
  if (!response) return APIError(response.error());
  if constexpr (std::is_same_v<R, EmptyResult>) {
    return EmptyResult{};
  } else {
    const Json& json = response.value();
    if (!json.is_object()) return APIError(LunfarError::notJSON);
    if (json.empty()) return APIError(LunfarError::emptyJSON);
    auto decoded = R::fromJSON(json);
    if (!decoded) return APIError(LunfarError::failedToParse);
    return std::move(*decoded);
  }
}

// Prints "INCOMING method: <method>, url: <url>"; the URL carries no query
// and no header, so no secret.
void printRequestLine(const APIDefinition& definition);

// The exchange for a definition: URL, encoding of the parameters (query
// items for GET, a JSON body otherwise), headers and timeout.
HTTPRequest encodeRequest(const APIDefinition& definition);

// The multipart form of an upload: the definition's own parts, then one
// part per parameter.
QHttpMultiPart* multipartForm(const APIDefinition& definition);

// Sends the request when subscribed to; the outcome arrives on the main
// thread. Disposing of the subscription cancels the request.
template <Definition D>
Single<typename D::Result> request(D definition) {
  using R = typename D::Result;
  return Single<R>([definition = std::move(definition)](typename Single<R>::Observer observer) {
    printRequestLine(definition);
    auto work = HTTPClient::send(encodeRequest(definition), [observer](JSONResponse response) {
      observer(mapResponse<R>(std::move(response)));
    });
    return SingleSubscription(work);
  });
}

// A multipart upload to the definition's URL, without the timeout.
template <Definition D>
Single<typename D::Result> upload(D definition) {
  using R = typename D::Result;
  return Single<R>([definition = std::move(definition)](typename Single<R>::Observer observer) {
    HTTPRequest http{definition.method(), requestURL(definition), requestHeaders(definition),
                     std::nullopt,        std::nullopt,           true};
    auto work = HTTPClient::upload(http, multipartForm(definition), [observer](JSONResponse r) {
      observer(mapResponse<R>(std::move(r)));
    });
    return SingleSubscription(work);
  });
}

// Succeeds unless the HTTP client reports an error; the status is not
// checked and the body not decoded.
template <std::derived_from<APIDefinition> D>
Single<EmptyResult> send(D definition) {
  return Single<EmptyResult>(
      [definition = std::move(definition)](Single<EmptyResult>::Observer observer) {
        HTTPRequest http = encodeRequest(definition);
        http.validateStatus = false;
        auto work = HTTPClient::send(http, [observer](JSONResponse response) {
          if (!response) return observer(APIError(response.error()));
          observer(EmptyResult{});
        });
        return SingleSubscription(work);
      });
}

}  // namespace pv
