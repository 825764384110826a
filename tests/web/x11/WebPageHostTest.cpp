/*
 * Tests WebPageHost against a page of its own, written once per suite into a temporary folder
 * named by the process id. Before each test, a fresh host registers a "probe" message handler that
 * collects messages into `received`, loads that page and waits until it reports loaded. The
 * `evaluate` helper turns the callback-based script call into a blocking one. The tests then check
 * how script outcomes are sorted into kinds, the not-loaded state before loading and after the
 * renderer dies, routing of messages by name, reloading during renderer deaths, renderer priority,
 * the remote-URL option and load errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <nlohmann/json.hpp>

#include "support/qt/EventLoop.h"
#include "support/web/WebApplication.h"
#include "web/WebPageHost.h"

namespace pv {
namespace {

using nlohmann::json;
using Kind = ScriptOutcome::Kind;

// Limit in milliseconds for each `waitUntil` here; when it runs out the surrounding ASSERT or
// EXPECT fails instead of the test hanging.
constexpr int kTimeoutMs = 20000;

// A page of the test's own: functions of every kind of outcome, and a
// message posted while the page is still loading.
const char* kPage = R"HTML(<!DOCTYPE html><html><body><script>
function answer() { return 42; }
function thrower() { throw new Error('boom'); }
function returnsFunction() { return function () {}; }
function cyclic() { var o = {}; o.self = o; return o; }
var nested = { deeper: { echo: function (x) { return x; } } };
window.webkit.messageHandlers.probe.postMessage({type: 'loading'});
</script></body></html>)HTML";

class WebPageHostTest : public ::testing::Test {
 protected:
  // Without a display this creates nothing, and `SetUp` then skips every test.
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    test::ensureWebApplication();
    folder = std::filesystem::temp_directory_path() / ("pv-page-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "page.html") << kPage;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder); }

  // The handler is added before `load` so the message that the page's script posts while loading
  // is caught; MessagesReachTheHandlerOfTheirNameOnly depends on this.
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    host = std::make_unique<WebPageHost>();
    host->addMessageHandler("probe", [this](const ScriptMessage& m) { received.push_back(m); });
    ASSERT_TRUE(host->load(folder / "page.html"));
    ASSERT_TRUE(test::waitUntil([&] { return host->isLoaded(); }, kTimeoutMs));
  }

  // Blocks until the single callback arrives, then spins the loop a little longer so that a
  // second, unwanted callback would be counted and fail `calls == 1`. On timeout it returns a
  // default `ScriptOutcome`, so the caller's checks fail rather than crash.
  ScriptOutcome evaluate(const std::string& script) {
    std::optional<ScriptOutcome> outcome;
    int calls = 0;
    host->evaluate(script, [&](const ScriptOutcome& o) {
      outcome = o;
      ++calls;
    });
    EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, kTimeoutMs)) << script;
    test::spin(20);
    EXPECT_EQ(calls, 1) << script;
    return outcome.value_or(ScriptOutcome{});
  }

  // Shared by every test in the suite; set by `SetUpTestSuite` and removed by `TearDownTestSuite`.
  static inline std::filesystem::path folder;
  std::unique_ptr<WebPageHost> host;
  std::vector<ScriptMessage> received;
};

// `value` is nullopt where the script yields no value; "void answer()" expects none, while "null"
// expects JSON null. An empty `messagePart` always passes, because `find("")` returns 0.
TEST_F(WebPageHostTest, TellsValuesExceptionsAndMissingFunctionsApart) {
  struct Case {
    std::string script;
    Kind kind;
    std::optional<json> value;
    std::string messagePart;
  } cases[] = {
      {"answer();", Kind::value, json(42), ""},
      {"\n  answer() // a comment", Kind::value, json(42), ""},
      {"nested.deeper.echo({a: [1, 'x', true, null]})", Kind::value,
       json{{"a", {1, "x", true, nullptr}}}, ""},
      {"'한국어'", Kind::value, json("한국어"), ""},
      {"null", Kind::value, json(nullptr), ""},
      {"void answer()", Kind::value, std::nullopt, ""},
      {"thrower()", Kind::exception, std::nullopt, "boom"},
      {"undefinedName + 1", Kind::exception, std::nullopt, "undefinedName"},
      {"returnsFunction()", Kind::exception, std::nullopt, "cannot be returned"},
      {"cyclic()", Kind::exception, std::nullopt, "cannot be returned"},
      {"answer(", Kind::exception, std::nullopt, "did not run"},
      {"noSuchFunction()", Kind::missingFunction, std::nullopt, "noSuchFunction"},
      {"nested.deeper.missing(1)", Kind::missingFunction, std::nullopt, "nested.deeper.missing"},
      {"absent.deeper.echo(1)", Kind::missingFunction, std::nullopt, "absent.deeper.echo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto outcome = evaluate(c.script);
    EXPECT_EQ(outcome.kind, c.kind) << outcome.message;
    EXPECT_EQ(outcome.value, c.value);
    EXPECT_NE(outcome.message.find(c.messagePart), std::string::npos) << outcome.message;
  }
}

// `before` is asked before `load` and `during` right after it, while the page is still loading;
// both must answer notLoaded. The last check shows that a second host shares the fixture host's
// profile.
TEST_F(WebPageHostTest, APageNotLoadedYetAnswersNotLoaded) {
  WebPageHost fresh;
  std::optional<ScriptOutcome> before, during;
  fresh.evaluate("answer()", [&](const ScriptOutcome& o) { before = o; });
  ASSERT_TRUE(fresh.load(folder / "page.html"));
  fresh.evaluate("answer()", [&](const ScriptOutcome& o) { during = o; });
  ASSERT_TRUE(test::waitUntil([&] { return before && during; }, kTimeoutMs));
  EXPECT_EQ(before->kind, Kind::notLoaded);
  EXPECT_EQ(during->kind, Kind::notLoaded);
  ASSERT_TRUE(test::waitUntil([&] { return fresh.isLoaded(); }, kTimeoutMs));
  EXPECT_EQ(fresh.page()->profile(), host->page()->profile());
}

TEST_F(WebPageHostTest, MessagesReachTheHandlerOfTheirNameOnly) {
  // The one posted while loading came through once the bridge was up.
  ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }, kTimeoutMs));
  // This is the message from `kPage`'s inline script, posted during load.
  EXPECT_EQ(received[0].body, (json{{"type", "loading"}}));

  received.clear();
  // No handler is named "other", so this post must not reach `received`. The empty `postMessage()`
  // below arrives with a JSON null body.
  evaluate("window.webkit.messageHandlers.other.postMessage({type: 'x'})");
  evaluate("window.webkit.messageHandlers.probe.postMessage({html: '<b>1</b>', n: 2.5})");
  evaluate("window.webkit.messageHandlers.probe.postMessage('text')");
  evaluate("window.webkit.messageHandlers.probe.postMessage()");
  ASSERT_TRUE(test::waitUntil([&] { return received.size() >= 3; }, kTimeoutMs));
  // After the three expected messages arrive, the loop spins a while longer so that any extra
  // message would break the exact count of 3.
  test::spin(100);
  ASSERT_EQ(received.size(), 3u);
  for (const auto& m : received) EXPECT_EQ(m.name, "probe");
  EXPECT_EQ(received[0].body, (json{{"html", "<b>1</b>"}, {"n", 2.5}}));
  EXPECT_EQ(received[1].body, json("text"));
  EXPECT_EQ(received[2].body, json(nullptr));

  received.clear();
  // Once the handler is removed, posts to "probe" must reach nothing; the 200 spin is the window
  // given to a stray delivery.
  host->removeMessageHandler("probe");
  evaluate("window.webkit.messageHandlers.probe.postMessage({type: 'after'})");
  test::spin(200);
  EXPECT_TRUE(received.empty());
}

TEST_F(WebPageHostTest, APageWhoseRendererDiedIsNotLoaded) {
  qint64 pid = host->page()->renderProcessPid();
  ASSERT_GT(pid, 0);
  // SIGKILL ends the renderer at once, so the host must notice the death by itself, not through a
  // clean exit.
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  ASSERT_TRUE(test::waitUntil([&] { return !host->isLoaded(); }, kTimeoutMs));
  EXPECT_EQ(evaluate("answer()").kind, Kind::notLoaded);
}

// The realtime client's page is loaded again from the signal that its
// renderer died. QtWebEngine can bring it back without the scripts that the
// host injects, a page that loads but can never post a message; over a run
// of deaths one of them does.
TEST_F(WebPageHostTest, APageLoadedAgainAsItsRendererDiesStillPostsMessages) {
  // Each reload starts from `renderProcessTerminated`. The host is the connection's context, so
  // the lambda is disconnected when the host is destroyed.
  QObject::connect(host->page(), &QWebEnginePage::renderProcessTerminated, host.get(),
                   [&] { ASSERT_TRUE(host->load(folder / "page.html")); });
  int loads = 0;
  QObject::connect(host.get(), &WebPageHost::loadFinished, host.get(), [&](bool ok) {
    EXPECT_TRUE(ok);
    ++loads;
  });
  for (int death = 1; death <= 20; ++death) {
    SCOPED_TRACE(death);
    received.clear();
    qint64 pid = host->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    // Each death causes one reload, so after death n exactly n `loadFinished` signals have come.
    // The loading message proves that the reloaded page still has its bridge.
    ASSERT_TRUE(test::waitUntil([&] { return loads == death; }, kTimeoutMs));
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }, kTimeoutMs))
        << "the page came back without its message bridge";
    EXPECT_EQ(received[0].body, (json{{"type", "loading"}}));
  }
}

// The program's pages are never shown, as a background tab is not; their
// renderer must still run at the program's priority, or on a busy machine a
// note's render and the realtime client wait far longer than their work.
TEST_F(WebPageHostTest, AHiddenPagesRendererRunsAtTheProgramsPriority) {
  // `getpriority` gives the nice value; 0 as the id means the calling process.
  auto pid = static_cast<id_t>(host->page()->renderProcessPid());
  ASSERT_GT(pid, 0u);
  const int own = ::getpriority(PRIO_PROCESS, 0);
  // A background renderer is lowered a moment after it starts.
  test::waitUntil([&] { return ::getpriority(PRIO_PROCESS, pid) != own; }, 2000);
  EXPECT_EQ(::getpriority(PRIO_PROCESS, pid), own);
}

// Records the URL of every request the page makes, whether or not the request then succeeds.
class RequestRecorder : public QWebEngineUrlRequestInterceptor {
 public:
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    urls.push_back(info.requestUrl().toString().toStdString());
  }
  std::vector<std::string> urls;
};

TEST_F(WebPageHostTest, OnlyAPageWithTheOptionReachesRemoteURLs) {
  std::ofstream(folder / "remote.html")
      << "<!DOCTYPE html><html><body><img src=\"http://127.0.0.1:9/x.png\"></body></html>";
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    RequestRecorder recorder;
    // `recorder` is declared first, so it is destroyed last and outlives the page that holds a
    // pointer to it.
    WebPageHost page(WebPageHost::Options{.localContentCanAccessRemoteUrls = allowed});
    page.page()->setUrlRequestInterceptor(&recorder);
    ASSERT_TRUE(page.load(folder / "remote.html"));
    ASSERT_TRUE(test::waitUntil([&] { return page.isLoaded(); }, kTimeoutMs));
    test::spin(100);
    // Only remote URLs start with "http:"; the page itself loads through a file URL.
    bool remote = std::any_of(recorder.urls.begin(), recorder.urls.end(),
                              [](const std::string& url) { return url.rfind("http:", 0) == 0; });
    EXPECT_EQ(remote, allowed);
  }
}

TEST_F(WebPageHostTest, AMissingPageFileIsAnErrorNamingIt) {
  WebPageHost fresh;
  // `load` returns a status that converts to false on failure and carries a message.
  auto status = fresh.load(folder / "absent.html");
  EXPECT_FALSE(status);
  EXPECT_NE(status.message.find("absent.html"), std::string::npos) << status.message;
}

}  // namespace
}  // namespace pv
