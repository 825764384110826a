#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/BackendApi.h"

namespace pv::test {

// One request as the server received it.
using RecordedRequest = backend::Request;
using Endpoint = backend::Endpoint;

// An answer laid over an endpoint's normal behaviour.
struct CannedReply {
  enum class Fault {
    none,
    stall,         // read the request, never answer
    closeMidBody,  // promise the whole body, send half, close the connection
    endlessBody,   // a chunked body of the body's bytes and then 'a's, without end
  };

  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  Fault fault = Fault::none;
  // Sent besides the content type and length, e.g. {"Location", ...}.
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// The backend and the log service on 127.0.0.1, over real HTTP. While it
// lives, the program's request layer is pointed at it (development bases;
// setProductionBuild also switches the build switch on).
//
// Its routes and paging are those of backend::answer (tools/backend), which
// the development backend serves too.
class FakeBackend {
 public:
  FakeBackend();
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  uint16_t port() const;
  std::string apiBase() const;  // "http://127.0.0.1:<port>", without "/v2"
  std::string logBase() const;  // "http://127.0.0.1:<port>/lunfar"

  void setProductionBuild(bool on);

  void setWorkspaces(std::vector<Json> workspaces);
  void setNotes(const std::string& workspaceID, std::vector<Json> notes);
  void setAbbrs(std::vector<Json> abbrs);
  // The memberships of the update's answer; without them it echoes the sent ones.
  void setMemberships(std::vector<Json> memberships);
  void setAccessToken(std::string token);
  void setPageSize(size_t size);

  // Answers every request to the endpoint this way until cleared.
  void setReply(Endpoint endpoint, CannedReply reply);
  void clearReply(Endpoint endpoint);
  // Answers only the endpoint's requests that carry this "last_evaluated_key"
  // this way, so one page of a chain can fail; cleared with clearReply.
  void setReplyForKey(Endpoint endpoint, std::string lastEvaluatedKey, CannedReply reply);

  const std::vector<RecordedRequest>& requests() const;
  std::vector<RecordedRequest> requestsTo(Endpoint endpoint) const;
  void clearRequests();

 private:
  class Server;
  std::unique_ptr<Server> server_;
};

}  // namespace pv::test
