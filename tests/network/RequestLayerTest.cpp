#include <zlib.h>

#include <QThread>
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "network/BuildSettings.h"
#include "network/NetworkTest.h"
#include "network/Request.h"
#include "network/RequestParts.h"

namespace pv::test {
namespace {

// The gzip form of `size` zero bytes, made a megabyte at a time (at the
// fastest level, which also keeps the body large).
std::string gzipped(size_t size) {
  z_stream stream{};
  // 15 window bits, plus 16 for the gzip wrapper.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  for (size_t done = 0; done < size;) {
    size_t chunk = std::min(zeros.size(), size - done);
    done += chunk;
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(chunk);
    int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

// An answer that needs an "ok" member, so decoding can fail on its own.
struct OkResult {
  Json json;
  static std::optional<OkResult> fromJSON(const Json& json) {
    if (!json.contains("ok")) return std::nullopt;
    return OkResult{json};
  }
};

struct Probe final : APIDefinition {
  using Result = OkResult;
  std::string probePath = "/workspaces";
  QZHTTPMethod probeMethod = QZHTTPMethod::get;
  std::optional<Json> probeParameters;
  HTTPHeaders probeHeaders;
  std::optional<std::string> probeBase;
  double probeTimeout = 5.0;

  std::string path() const override { return probePath; }
  double timeout() const override { return probeTimeout; }
  QZHTTPMethod method() const override { return probeMethod; }
  std::optional<Json> parameters() const override { return probeParameters; }
  HTTPHeaders headers() const override { return probeHeaders; }
  std::optional<std::string> baseURL() const override { return probeBase; }
};

struct EmptyProbe final : APIDefinition {
  using Result = EmptyResult;
  std::string path() const override { return "/workspaces"; }
  QZHTTPMethod method() const override { return QZHTTPMethod::get; }
};

std::string describe(const Single<OkResult>::Outcome& outcome) {
  return outcome ? "success" : outcome.error().description();
}

class RequestLayerTest : public NetworkTest {};

TEST_F(RequestLayerTest, URLJoinsBaseVersionAndPathWithOneSlash) {
  BuildSettings::overrideForTesting(
      BuildSettings{false, "https://prod.example/stage", "http://127.0.0.1:9", "", "", "", ""});
  struct Case {
    std::string path;
    std::optional<std::string> base;
    std::string url;
  } cases[] = {
      {"/abbrs", std::nullopt, "http://127.0.0.1:9/v2/abbrs"},
      {"abbrs", std::nullopt, "http://127.0.0.1:9/v2/abbrs"},
      {"log", std::string("https://log.example/lunfar"), "https://log.example/lunfar/log"},
      {"/log", std::string("https://log.example/lunfar"), "https://log.example/lunfar/log"},
  };
  for (const auto& c : cases) {
    Probe probe;
    probe.probePath = c.path;
    probe.probeBase = c.base;
    EXPECT_EQ(requestURL(probe), c.url) << c.path;
  }
  BuildSettings::overrideForTesting(
      BuildSettings{true, "https://prod.example/stage", "http://127.0.0.1:9", "", "", "", ""});
  Probe probe;
  EXPECT_EQ(requestURL(probe), "https://prod.example/stage/v2/workspaces");
}

TEST_F(RequestLayerTest, CompiledDevelopmentBasesPointAtLoopback) {
  const auto& compiled = BuildSettings::compiled();
  if (compiled.isProductionBuild) GTEST_SKIP() << "production build";
  EXPECT_EQ(compiled.developmentAPIBase.rfind("http://127.0.0.1", 0), 0u);
  EXPECT_NE(compiled.developmentLogBase.find("127.0.0.1"), std::string::npos);
}

TEST_F(RequestLayerTest, DefaultHeadersFollowTheSignInStore) {
  struct Case {
    const char* name;
    std::optional<std::string> token, uid;
    bool failReads;
    std::optional<std::string> authorization, userID;
  } cases[] = {
      {"both", "abc", "u1", false, "Bearer abc", "u1"},
      {"empty token", "", "u1", false, std::nullopt, "u1"},
      {"no token", std::nullopt, "u1", false, std::nullopt, "u1"},
      {"empty uid", "abc", "", false, "Bearer abc", ""},
      {"no uid", "abc", std::nullopt, false, "Bearer abc", std::nullopt},
      {"keychain fails", "abc", "u1", true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    keychain.items.clear();
    if (c.token) keychain.items["accessToken"] = *c.token;
    if (c.uid) keychain.items["uid"] = *c.uid;
    keychain.failReads = c.failReads;
    HTTPHeaders headers = defaultHeaders();
    EXPECT_EQ(headers.value("type"), "mac") << c.name;
    EXPECT_EQ(headers.value("api-version"), "v1") << c.name;
    EXPECT_EQ(headers.value("Authorization"), c.authorization) << c.name;
    EXPECT_EQ(headers.value("user-id"), c.userID) << c.name;
  }
  keychain.failReads = false;
}

TEST_F(RequestLayerTest, HeaderValueWithALineBreakCannotForgeHeaders) {
  keychain.items["accessToken"] = "abc\r\nX-Forged: 1";
  keychain.items["uid"] = "";
  backend->setReply(Endpoint::workspaces, {200, R"({"ok":true})"});
  Probe probe;
  probe.probeHeaders = {{"x-extra", "a\nX-Other: 2"}};
  ASSERT_TRUE(awaitOutcome(request(probe)).has_value());
  ASSERT_EQ(backend->requests().size(), 1u);
  const auto& received = backend->requests()[0];
  EXPECT_EQ(received.header("X-Forged"), std::nullopt);
  EXPECT_EQ(received.header("X-Other"), std::nullopt);
  EXPECT_EQ(received.header("x-extra"), std::nullopt);
  EXPECT_EQ(received.header("Authorization"), std::nullopt);
  EXPECT_EQ(received.header("type"), "mac");
  // An empty uid is still sent, as an empty header.
  EXPECT_EQ(received.header("user-id"), "");
}

TEST_F(RequestLayerTest, DefinitionHeadersSetReplaceAndRemove) {
  Probe probe;
  probe.probeHeaders = {{"api-version", "v9"}, {"AUTHORIZATION", ""}, {"x-extra", "1"}};
  HTTPHeaders headers = requestHeaders(probe);
  EXPECT_EQ(headers.value("api-version"), "v9");
  EXPECT_EQ(headers.value("Authorization"), std::nullopt);
  EXPECT_EQ(headers.value("x-extra"), "1");
  EXPECT_EQ(headers.value("user-id"), "user-1");
}

TEST_F(RequestLayerTest, HeadersAndConsoleLineReachTheWire) {
  backend->setReply(Endpoint::workspaces, {200, R"({"ok":true})"});
  auto outcome = awaitOutcome(request(Probe{}));
  ASSERT_TRUE(outcome && *outcome);
  ASSERT_EQ(backend->requests().size(), 1u);
  const auto& received = backend->requests()[0];
  EXPECT_EQ(received.method, "GET");
  EXPECT_EQ(received.path, "/v2/workspaces");
  EXPECT_EQ(received.header("type"), "mac");
  EXPECT_EQ(received.header("api-version"), "v1");
  EXPECT_EQ(received.header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(received.header("user-id"), "user-1");
  EXPECT_EQ(printedSoFar(),
            "INCOMING method: get, url: " + backend->apiBase() + "/v2/workspaces\n");
}

TEST_F(RequestLayerTest, GetSendsSortedEscapedQueryOthersSendJSONBody) {
  backend->setReply(Endpoint::workspaces, {200, R"({"ok":true})"});
  Json parameters = {{"updated_at", 0}, {"last_evaluated_key", "a b&c=d/é"}, {"flag", true}};

  Probe get;
  get.probeParameters = parameters;
  ASSERT_TRUE(awaitOutcome(request(get)).has_value());
  Probe empty;
  empty.probeParameters = Json::object();
  ASSERT_TRUE(awaitOutcome(request(empty)).has_value());
  for (auto method : {QZHTTPMethod::post, QZHTTPMethod::patch, QZHTTPMethod::put}) {
    Probe withBody;
    withBody.probeMethod = method;
    withBody.probeParameters = parameters;
    ASSERT_TRUE(awaitOutcome(request(withBody)).has_value());
  }

  const auto& received = backend->requests();
  ASSERT_EQ(received.size(), 5u);
  EXPECT_EQ(received[0].rawQuery, "flag=1&last_evaluated_key=a%20b%26c%3Dd/%C3%A9&updated_at=0");
  EXPECT_EQ(received[0].queryItem("last_evaluated_key"), "a b&c=d/é");
  EXPECT_TRUE(received[0].body.empty());
  EXPECT_EQ(received[1].rawQuery, "");
  const char* methods[] = {"POST", "PATCH", "PUT"};
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(received[i].method, methods[i - 2]);
    EXPECT_EQ(received[i].rawQuery, "");
    EXPECT_EQ(received[i].header("Content-Type"), "application/json");
    EXPECT_EQ(received[i].json(), parameters);
  }
}

// Each answer as the fake backend sends it, and the outcome the layer owes.
struct AnswerCase {
  const char* name;
  int status;
  std::string body;
  std::optional<LunfarError> lunfar;
  std::optional<HTTPClientError::Kind> http;
};

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(RequestLayerTest, AnswersMapToExactlyOneOutcome) {
  using K = HTTPClientError::Kind;
  const AnswerCase cases[] = {
      {"nested deep", 200, R"({"ok":)" + nested(500) + "}", std::nullopt, std::nullopt},
      {"brackets in a text", 200, R"({"ok":"\")" + std::string(5000, '[') + R"("})", std::nullopt,
       std::nullopt},
      {"nested too deep", 200, R"({"ok":)" + nested(1000000) + "}", std::nullopt, K::invalidJSON},
      {"object", 200, R"({"ok":1,"more":[1,2]})", std::nullopt, std::nullopt},
      {"created", 201, R"({"ok":1})", std::nullopt, std::nullopt},
      {"empty object", 200, "{}", LunfarError::emptyJSON, std::nullopt},
      {"array", 200, "[1,2]", LunfarError::notJSON, std::nullopt},
      {"string", 200, R"("text")", LunfarError::notJSON, std::nullopt},
      {"number", 200, "42", LunfarError::notJSON, std::nullopt},
      {"null", 200, "null", LunfarError::notJSON, std::nullopt},
      {"no content", 204, "", LunfarError::notJSON, std::nullopt},
      {"wrong shape", 200, R"({"other":1})", LunfarError::failedToParse, std::nullopt},
      {"not JSON", 200, "<html>oops</html>", std::nullopt, K::invalidJSON},
      {"truncated JSON", 200, R"({"ok":)", std::nullopt, K::invalidJSON},
      {"empty 200", 200, "", std::nullopt, K::emptyBody},
      {"not found", 404, R"({"ok":1})", std::nullopt, K::unacceptableStatusCode},
      {"server error", 500, R"({"message":"boom"})", std::nullopt, K::unacceptableStatusCode},
      {"bad request", 400, "{}", std::nullopt, K::unacceptableStatusCode},
      {"unauthorized", 401, "{}", std::nullopt, K::unacceptableStatusCode},
  };
  for (const auto& c : cases) {
    backend->setReply(Endpoint::workspaces, {c.status, c.body});
    int outcomes = 0;
    std::optional<Single<OkResult>::Outcome> outcome;
    bool onMainThread = false;
    request(Probe{}).subscribe([&](Single<OkResult>::Outcome result) {
      ++outcomes;
      onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      outcome.emplace(std::move(result));
    });
    ASSERT_TRUE(waitUntil([&] { return outcomes > 0; }, 3000)) << c.name;
    spin(30);
    EXPECT_EQ(outcomes, 1) << c.name;
    EXPECT_TRUE(onMainThread) << c.name;
    if (!c.lunfar && !c.http) {
      EXPECT_TRUE(*outcome) << c.name << ": " << describe(*outcome);
      continue;
    }
    ASSERT_FALSE(*outcome) << c.name;
    const APIError& error = outcome->error();
    if (c.lunfar) {
      ASSERT_TRUE(error.lunfarError()) << c.name << ": " << error.description();
      EXPECT_EQ(*error.lunfarError(), *c.lunfar) << c.name;
    } else {
      ASSERT_TRUE(error.httpError()) << c.name << ": " << error.description();
      EXPECT_EQ(error.httpError()->kind, *c.http) << c.name << ": " << error.description();
      if (*c.http == K::unacceptableStatusCode) {
        EXPECT_EQ(error.httpError()->statusCode, c.status) << c.name;
      }
    }
  }
}

TEST_F(RequestLayerTest, EmptyResultIgnoresTheBodyButNotTheClientsErrors) {
  using K = HTTPClientError::Kind;
  const AnswerCase cases[] = {
      {"empty object", 200, "{}", std::nullopt, std::nullopt},
      {"array", 200, "[1]", std::nullopt, std::nullopt},
      {"no content", 204, "", std::nullopt, std::nullopt},
      {"not JSON", 200, "plain text", std::nullopt, K::invalidJSON},
      {"server error", 500, "{}", std::nullopt, K::unacceptableStatusCode},
  };
  for (const auto& c : cases) {
    backend->setReply(Endpoint::workspaces, {c.status, c.body});
    auto outcome = awaitOutcome(request(EmptyProbe{}));
    ASSERT_TRUE(outcome) << c.name;
    if (!c.http) {
      EXPECT_TRUE(*outcome) << c.name;
    } else {
      ASSERT_FALSE(*outcome) << c.name;
      ASSERT_TRUE(outcome->error().httpError()) << c.name;
      EXPECT_EQ(outcome->error().httpError()->kind, *c.http) << c.name;
    }
  }
}

TEST_F(RequestLayerTest, ConnectionClosedMidBodyIsATransportError) {
  backend->setReply(Endpoint::workspaces, {200, R"({"ok":")" + std::string(100000, 'x') + R"("})",
                                           "application/json", CannedReply::Fault::closeMidBody});
  auto outcome = awaitOutcome(request(Probe{}));
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(*outcome);
  ASSERT_TRUE(outcome->error().httpError()) << outcome->error().description();
  EXPECT_EQ(outcome->error().httpError()->kind, HTTPClientError::Kind::transport);
}

TEST_F(RequestLayerTest, NoServerIsATransportError) {
  uint16_t port = backend->port();
  backend.reset();  // nothing listens there any more
  BuildSettings::overrideForTesting(
      BuildSettings{false, "", "http://127.0.0.1:" + std::to_string(port), "", "", "", ""});
  auto outcome = awaitOutcome(request(Probe{}));
  BuildSettings::overrideForTesting(std::nullopt);
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(*outcome);
  ASSERT_TRUE(outcome->error().httpError());
  EXPECT_EQ(outcome->error().httpError()->kind, HTTPClientError::Kind::transport);
}

TEST_F(RequestLayerTest, RedirectsAreFollowedOnlyWithinTheOrigin) {
  FakeBackend elsewhere;  // another port: another origin
  elsewhere.setReply(Endpoint::workspaces, {200, R"({"ok":1})"});
  BuildSettings::overrideForTesting(
      BuildSettings{false, "", backend->apiBase(), "", backend->logBase(), "", ""});
  backend->setReply(Endpoint::abbrs, {200, R"({"ok":"moved"})"});

  backend->setReply(Endpoint::workspaces, {302,
                                           "",
                                           "text/plain",
                                           CannedReply::Fault::none,
                                           {{"Location", backend->apiBase() + "/v2/abbrs"}}});
  auto outcome = awaitOutcome(request(Probe{}));
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ(outcome->value().json["ok"], "moved");

  backend->setReply(Endpoint::workspaces, {302,
                                           "",
                                           "text/plain",
                                           CannedReply::Fault::none,
                                           {{"Location", elsewhere.apiBase() + "/v2/workspaces"}}});
  outcome = awaitOutcome(request(Probe{}));
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(*outcome);
  ASSERT_TRUE(outcome->error().httpError());
  EXPECT_EQ(outcome->error().httpError()->kind, HTTPClientError::Kind::transport);
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(RequestLayerTest, TwentyMegabyteBodyIsDecoded) {
  std::string big = R"({"ok":")" + std::string(20 * 1024 * 1024, 'a') + R"("})";
  backend->setReply(Endpoint::workspaces, {200, big});
  auto outcome = awaitOutcome(request(Probe{}), 20000);
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(*outcome) << outcome->error().description();
  EXPECT_EQ(outcome->value().json["ok"].get_ref<const std::string&>().size(), 20u * 1024 * 1024);
}

// Refused as soon as the body passes the cap, whether its length is declared
// or it never ends.
TEST_F(RequestLayerTest, BodiesPastTheCapAreRefusedAsSoonAsTheyExceedIt) {
  const std::string opening = R"({"ok":")";
  struct Case {
    const char* what;
    CannedReply reply;
  };
  const Case cases[] = {
      {"one byte past the cap",
       {200, opening + std::string(HTTPClient::kMaxBodyBytes - opening.size() - 1, 'a') + "\"}"}},
      {"endless chunked body", {200, opening, "application/json", CannedReply::Fault::endlessBody}},
  };
  // The cap is the point, not the time-out: on a loaded machine the 64 MB
  // body alone can keep the one thread from the transfer for seconds.
  Probe patient;
  patient.probeTimeout = 30.0;
  for (const auto& c : cases) {
    backend->setReply(Endpoint::workspaces, c.reply);
    auto start = std::chrono::steady_clock::now();
    auto outcome = awaitOutcome(request(patient), 45000);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(outcome) << c.what << ": no outcome after " << elapsed << " s";
    ASSERT_FALSE(*outcome) << c.what;
    ASSERT_TRUE(outcome->error().httpError()) << c.what << ": " << outcome->error().description();
    EXPECT_EQ(outcome->error().httpError()->kind, HTTPClientError::Kind::bodyTooLarge)
        << c.what << ": " << outcome->error().description();
  }
}

// Qt reports a body that does not decompress as a content error beside the
// answer's 200: the transfer failed, not the JSON. It ends the request when
// Qt gives up, also where Qt never finishes the reply (a body that inflates
// past Qt's safety check), with or without a time-out.
TEST_F(RequestLayerTest, AFailedDecompressionEndsTheRequestAtOnceAsATransportError) {
  struct Case {
    const char* what;
    std::string body;
    double timeout;
  };
  // Compressed to megabytes: more than the read buffer takes at once.
  const std::string bomb = gzipped(size_t(512) << 20);
  const Case cases[] = {
      {"not gzip", "this is not gzip data at all", 5.0},
      {"512 MB of zeros", bomb, 5.0},
      {"the same without a time-out", bomb, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backend->setReply(Endpoint::workspaces, {200,
                                             c.body,
                                             "application/json",
                                             CannedReply::Fault::none,
                                             {{"Content-Encoding", "gzip"}}});
    Probe probe;
    probe.probeTimeout = c.timeout;
    auto start = std::chrono::steady_clock::now();
    auto outcome = awaitOutcome(request(probe), 8000);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(outcome) << "no outcome after " << elapsed << " s";
    ASSERT_FALSE(*outcome);
    ASSERT_TRUE(outcome->error().httpError()) << outcome->error().description();
    EXPECT_EQ(outcome->error().httpError()->kind, HTTPClientError::Kind::transport)
        << outcome->error().description();
    EXPECT_LT(elapsed, 3.0) << outcome->error().description();
  }
}

TEST_F(RequestLayerTest, StalledServerTimesOutAfterFiveSeconds) {
  backend->setReply(Endpoint::workspaces, {200, "", "", CannedReply::Fault::stall});
  auto start = std::chrono::steady_clock::now();
  auto outcome = awaitOutcome(request(Probe{}), 7000);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(outcome) << "no outcome after " << elapsed << " s";
  ASSERT_FALSE(*outcome);
  ASSERT_TRUE(outcome->error().httpError());
  EXPECT_EQ(outcome->error().httpError()->kind, HTTPClientError::Kind::timedOut)
      << outcome->error().description();
  EXPECT_GE(elapsed, 4.9);
}

TEST_F(RequestLayerTest, DisposingCancelsAndDeliversNothing) {
  backend->setReply(Endpoint::workspaces, {200, R"({"ok":1})"});
  int outcomes = 0;
  auto subscription = request(Probe{}).subscribe([&](auto) { ++outcomes; });
  EXPECT_TRUE(subscription.isActive());
  subscription.dispose();
  EXPECT_FALSE(subscription.isActive());
  spin(200);
  EXPECT_EQ(outcomes, 0);

  // Disposing of a finished request changes nothing.
  auto finished = request(Probe{}).subscribe([&](auto) { ++outcomes; });
  ASSERT_TRUE(waitUntil([&] { return outcomes == 1; }, 3000));
  finished.dispose();
  spin(30);
  EXPECT_EQ(outcomes, 1);
}

TEST_F(RequestLayerTest, DroppedSubscriptionKeepsTheRequestGoing) {
  backend->setReply(Endpoint::workspaces, {200, R"({"ok":1})"});
  int outcomes = 0;
  {
    request(Probe{}).subscribe([&](auto) { ++outcomes; });
  }
  EXPECT_TRUE(waitUntil([&] { return outcomes == 1; }, 3000));

  // A bag going away takes its requests with it.
  backend->setReply(Endpoint::workspaces, {200, "", "", CannedReply::Fault::stall});
  {
    SingleSubscriptionBag bag;
    bag.insert(request(Probe{}).subscribe([&](auto) { ++outcomes; }));
    spin(50);
  }
  spin(100);
  EXPECT_EQ(outcomes, 1);
}

TEST_F(RequestLayerTest, SendSkipsStatusCheckAndConsoleLine) {
  backend->setReply(Endpoint::workspaces, {500, R"({"message":"boom"})"});
  auto outcome = awaitOutcome(send(Probe{}));
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(*outcome);
  backend->setReply(Endpoint::workspaces,
                    {200, "{}", "application/json", CannedReply::Fault::closeMidBody});
  outcome = awaitOutcome(send(Probe{}));
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(*outcome);
  EXPECT_EQ(printedSoFar(), "");
}

TEST_F(RequestLayerTest, UploadSendsParametersAsFormParts) {
  backend->setReply(Endpoint::workspaces, {200, R"({"ok":1})"});
  Probe probe;
  probe.probeMethod = QZHTTPMethod::post;
  probe.probeParameters = Json{{"title", "Hello"}, {"count", 3}};
  auto outcome = awaitOutcome(upload(probe));
  ASSERT_TRUE(outcome && *outcome);
  ASSERT_EQ(backend->requests().size(), 1u);
  const auto& received = backend->requests()[0];
  EXPECT_EQ(received.method, "POST");
  EXPECT_NE(received.header("Content-Type").value_or("").find("multipart/form-data"),
            std::string::npos);
  EXPECT_NE(received.body.find("name=\"title\"\r\n\r\nHello\r\n"), std::string::npos)
      << received.body;
  EXPECT_NE(received.body.find("name=\"count\"\r\n\r\n3\r\n"), std::string::npos);
  EXPECT_EQ(printedSoFar(), "");
}

TEST(HTTPVersionTest, RawValueIsExactlyV2) {
  EXPECT_STREQ(rawValue(HTTPVersion::v2), "v2");
  EXPECT_EQ(httpVersionFromRawValue("v2"), HTTPVersion::v2);
  for (const char* other : {"V2", "v1", "", "v2 "})
    EXPECT_EQ(httpVersionFromRawValue(other), std::nullopt);
}

}  // namespace
}  // namespace pv::test
