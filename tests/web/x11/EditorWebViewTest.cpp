/*
 * Drives EditorWebView, the editor page hosted in QtWebEngine, on a real X display. The tests
 * cover text that needs quoting, rendering documents to HTML and plain text, the page fetching
 * nothing but its own file, failed and early requests, results emitted to subscribers, a request
 * outliving its view, a renderer crash and reload, page messages, and a missing page file. One
 * shared view is loaded for the whole suite. run waits for an action's completion and returns its
 * JSON value, and the helpers set content and read it back. Without DISPLAY every fixture test is
 * skipped, and some tests capture stdout or stderr to read what the view prints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <nlohmann/json.hpp>

#include "platform/Resources.h"
#include "support/qt/EventLoop.h"
#include "support/web/WebApplication.h"
#include "web/EditorWebView.h"
#include "web/WebPageHost.h"

namespace pv {
namespace {

using nlohmann::json;

// Twenty seconds, the wait used for every load and completion.
constexpr int kTimeoutMs = 20000;

// The real editor page in QtWebEngine, loaded once for the suite.
class EditorWebViewTest : public ::testing::Test {
 protected:
  // Without a display no view is made, and SetUp skips each test. The load wait's result is not
  // checked here; SetUp checks it before every test.
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    test::ensureWebApplication();
    view = new EditorWebView();
    test::waitUntil([] { return view->isLoaded(); }, kTimeoutMs);
  }
  static void TearDownTestSuite() {
    // Runs once after all tests. Deleting a null pointer does nothing, which covers the case where
    // no display meant no view was made.
    delete view;
    view = nullptr;
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    // Waits too when a test before ended the renderers.
    ASSERT_TRUE(test::waitUntil([] { return view->isLoaded(); }, kTimeoutMs))
        << "the editor page did not load";
  }

  // Carries out the action and gives the completion's result; fails the
  // test when the completion does not come.
  static std::optional<json> run(EditorWebView& on, const WebViewAction& action) {
    // Set by the completion, whose value may be nullopt for actions that give nothing back.
    bool done = false;
    std::optional<json> result;
    on.performAction(action, [&](const std::optional<json>& value) {
      result = value;
      done = true;
    });
    EXPECT_TRUE(test::waitUntil([&] { return done; }, kTimeoutMs)) << EditorWebView::script(action);
    return result;
  }

  static std::string text(const std::optional<json>& value) {
    // An absent or non-string result becomes "<not a text>", so a comparison fails with a visible
    // value instead of throwing.
    return value && value->is_string() ? value->get<std::string>() : "<not a text>";
  }

  static void setContent(const std::string& content) {
    run(*view, WebViewAction::setEditorContent(content));
  }
  static std::string html() { return text(run(*view, WebViewAction::getContentHTML())); }
  static std::string plainText() { return text(run(*view, WebViewAction::getContentPlainText())); }

  // An inline static, so the class alone defines it. All fixture tests share it.
  static inline EditorWebView* view = nullptr;
};

// Ends every renderer process under this one; the number ended.
int killRenderers() {
  // Maps each parent pid to its children using every /proc/<pid>/stat. It then walks the tree down
  // from this process and sends SIGKILL to each descendant whose command line holds
  // --type=renderer.
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries of /proc that are not processes have no stat and are skipped, as is a process that
    // ended between listing and reading.
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...; the name may hold spaces.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // After ") " come the state letter and the parent pid, while stoi of the whole line reads the
    // leading pid. For example, "123 (a b) S 1 ..." gives pid 123, state S and parent 1.
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent;
    if (rest >> state >> parent) children[parent].push_back(std::stoi(line));
  }
  int ended = 0;
  std::vector<pid_t> pending{::getpid()};
  while (!pending.empty()) {
    pid_t pid = pending.back();
    pending.pop_back();
    // Every child is searched further, renderer or not, so renderers under other children are
    // found too.
    for (pid_t child : children[pid]) {
      pending.push_back(child);
      std::ifstream cmdline("/proc/" + std::to_string(child) + "/cmdline");
      // cmdline holds the arguments separated by NUL bytes; a substring search still finds the
      // flag.
      std::string arguments((std::istreambuf_iterator<char>(cmdline)), {});
      if (arguments.find("--type=renderer") != std::string::npos && ::kill(child, SIGKILL) == 0) {
        ++ended;
      }
    }
  }
  return ended;
}

// The smallest editor document: one paragraph holding one text node with the given text.
json paragraphOf(const std::string& text) {
  return {
      {"type", "doc"},
      {"content", json::array({{{"type", "paragraph"},
                                {"content", json::array({{{"type", "text"}, {"text", text}}})}}})}};
}

TEST_F(EditorWebViewTest, TextsThatNeedQuotingReachThePageUnchanged) {
  std::vector<std::string> texts = {"back\\slash",
                                    "\\\\double",
                                    "\"double quotes\"",
                                    "it's",
                                    "\\'",
                                    "line\nfeed",
                                    "carriage\rreturn",
                                    "crlf\r\n",
                                    "line\u2028sep",
                                    "para\u2029sep",
                                    "</script><script>x</script>",
                                    "\\u0041 stays",
                                    "한국어 '따옴표'",
                                    "${x} `tick`"};
  std::string longText;
  // 20000 repetitions of quote, apostrophe, backslash and newline, 80000 bytes in all, to quote
  // one long text.
  for (int i = 0; i < 20000; ++i) longText += "\"'\\\n";
  texts.push_back(longText);
  // A second page from the same file, used to evaluate scripts directly rather than through the
  // view.
  WebPageHost host;
  ASSERT_TRUE(host.load(resourcePath("index.html")));
  ASSERT_TRUE(test::waitUntil([&] { return host.isLoaded(); }, kTimeoutMs));
  for (const auto& original : texts) {
    SCOPED_TRACE(original.substr(0, 40));
    // Pretty-printed JSON with CR LF between members: raw line feeds and
    // carriage returns in the script text as well as escaped ones.
    std::string content = paragraphOf(original).dump(2);
    // Steps on by at + 2 to pass the \r just inserted and its \n, so each \n gets exactly one \r;
    // "a\nb" becomes "a\r\nb".
    for (std::size_t at = content.find('\n'); at != std::string::npos;
         at = content.find('\n', at + 2)) {
      content.insert(at, "\r");
    }
    setContent(content);
    // The content goes through setEditorContent and must come back as exactly the original text.
    EXPECT_EQ(plainText(), original);

    // The form page's quoting, read back as a script literal.
    std::optional<ScriptOutcome> outcome;
    host.evaluate("String(" + javaScriptQuoted(original) + ")",
                  [&](const ScriptOutcome& o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, kTimeoutMs));
    ASSERT_TRUE(outcome->ok()) << outcome->message;
    // String(...) makes the result a string, which is then compared as JSON with the original.
    EXPECT_EQ(outcome->value, json(original));
  }
}

// Each document with the HTML and the plain text the page gives for it.
TEST_F(EditorWebViewTest, RendersDocumentsToHTMLAndPlainText) {
  // Points the cases pin down: indent "2" becomes margin-left 80px, and a hard break becomes a
  // newline in the text. The textStyle span wraps the bold mark, and unknown nodes and marks keep
  // only their text. A colour of "<null>" is dropped, misplaced list nodes are moved, and {}
  // renders as one empty paragraph.
  struct Case {
    const char* name;
    const char* document;
    const char* html;
    const char* text;
  } cases[] = {
      {"the default document",
       R"({"type":"doc","content":[{"type":"paragraph","attrs":{"textAlign":"left","indent":"0"}}]})",
       R"(<p style="text-align: left;"></p>)", ""},
      {"Korean, alignment, indent, hard break",
       R"({"type":"doc","content":[{"type":"paragraph","attrs":{"textAlign":"center","indent":"2"},"content":[{"type":"text","text":"안녕하세요"}]},{"type":"paragraph","content":[{"type":"text","text":"둘째 줄"},{"type":"hardBreak"},{"type":"text","text":"셋째"}]}]})",
       R"(<p data-indent="2" style="text-align: center; margin-left: 80px;">안녕하세요</p><p>둘째 줄<br>셋째</p>)",
       "안녕하세요\n둘째 줄\n셋째"},
      {"heading and marks",
       R"({"type":"doc","content":[{"type":"heading","attrs":{"level":2,"textAlign":"right"},"content":[{"type":"text","text":"Title"}]},{"type":"paragraph","content":[{"type":"text","text":"b","marks":[{"type":"bold"}]},{"type":"text","text":"i","marks":[{"type":"italic"}]},{"type":"text","text":"u","marks":[{"type":"underline"}]},{"type":"text","text":"s","marks":[{"type":"strike"}]},{"type":"text","text":"link","marks":[{"type":"link","attrs":{"href":"https://example.com/a?b=1&c=2"}}]}]}]})",
       R"(<h2 style="text-align: right;">Title</h2><p><strong>b</strong><em>i</em><u>u</u><s>s</s><a target="_blank" rel="noopener noreferrer nofollow" href="https://example.com/a?b=1&amp;c=2">link</a></p>)",
       "Title\nbiuslink"},
      {"nested lists",
       R"({"type":"doc","content":[{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"one"}]},{"type":"orderedList","attrs":{"start":1},"content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"one.a"}]}]}]}]},{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"two"}]}]}]},{"type":"paragraph","content":[{"type":"text","text":"after"}]}]})",
       R"(<ul><li><p>one</p><ol><li><p>one.a</p></li></ol></li><li><p>two</p></li></ul><p>after</p>)",
       "one\none.a\ntwo\nafter"},
      {"a styled chip inside bold",
       R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Dear "},{"type":"customButton","attrs":{"id":"V-1","title":"Name <&>","class":"custom-button","data":{"type":"single_line_field"}},"marks":[{"type":"bold"},{"type":"textStyle","attrs":{"color":"#ff0000","fontSize":"18px","fontWeight":"600","fontFamily":"Nanum Gothic"}}]},{"type":"text","text":"!"}]}]})",
       R"(<p>Dear <span style="color: rgb(255, 0, 0); font-family: &quot;Nanum Gothic&quot;; font-size: 18px; font-weight: 600;"><strong><button class="custom-button" data-id="V-1">Name &lt;&amp;&gt;</button></strong></span>!</p>)",
       "Dear Name <&>!"},
      {"unknown nodes and marks keep their text",
       R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"mention","attrs":{"id":"x"},"content":[{"type":"text","text":"@kim"}]},{"type":"text","text":" hi","marks":[{"type":"sparkle"},{"type":"italic"}]}]},{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"cell"}]}]}]}]},{"type":"widget","text":"widget text"}]})",
       R"(<p>@kim<em> hi</em></p><p>cell</p><p>widget text</p>)", "@kim hi\ncell\nwidget text"},
      {"an image, a colour of <null>",
       R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"image","attrs":{"src":"data:image/gif;base64,R0lGODlhAQABAAAAACw=","alt":"pic"}},{"type":"text","text":"x","marks":[{"type":"textStyle","attrs":{"color":"<null>","fontSize":"14px"}}]}]}]})",
       R"(<p><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt="pic"><span style="font-size: 14px;">x</span></p>)",
       "x"},
      {"misplaced nodes are moved where they fit",
       R"({"type":"doc","content":[{"type":"bulletList","content":[{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"deep"}]}]}]},{"type":"paragraph","content":[{"type":"text","text":"stray"}]}]},{"type":"text","text":"top text"},{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"lone item"}]}]}]})",
       R"(<ul><li><p>deep</p></li><li><p>stray</p></li></ul><p>top text</p><ul><li><p>lone item</p></li></ul>)",
       "deep\nstray\ntop text\nlone item"},
      {"an empty object", "{}", "<p></p>", ""},
  };
  // Each document is first set and read back with two calls, so a case fails on whichever output
  // differs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setContent(c.document);
    EXPECT_EQ(html(), c.html);
    EXPECT_EQ(plainText(), c.text);
    // The same in one call, from other content.
    setContent("{}");
    EXPECT_EQ(run(*view, WebViewAction::renderContent(c.document)),
              json({{"html", c.html}, {"text", c.text}}));
  }
}

// Records every request the page makes.
class RequestRecorder : public QWebEngineUrlRequestInterceptor {
 public:
  // QtWebEngine calls this for each request the page makes, the page's own file included.
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    urls.push_back(info.requestUrl().toString().toStdString());
  }
  std::vector<std::string> urls;
};

TEST_F(EditorWebViewTest, ThePageLoadsNothingButItself) {
  RequestRecorder recorder;
  WebPageHost host;
  host.page()->setUrlRequestInterceptor(&recorder);
  ASSERT_TRUE(host.load(resourcePath("index.html")));
  ASSERT_TRUE(test::waitUntil([&] { return host.isLoaded(); }, kTimeoutMs));
  // A note with a remote image and a link, rendered in full.
  json note = paragraphOf("x");
  note["content"][0]["content"].push_back(
      {{"type", "image"}, {"attrs", {{"src", "http://127.0.0.1:9/remote.png"}}}});
  note["content"][0]["content"][0]["marks"] = {
      {{"type", "link"}, {"attrs", {{"href", "http://127.0.0.1:9/link"}}}}};
  std::optional<ScriptOutcome> html;
  // The two scripts run in order. The set's outcome is ignored, and only the get's is waited on.
  host.evaluate("setEditorContent(" + javaScriptQuoted(note.dump()) + ")",
                [](const ScriptOutcome&) {});
  host.evaluate("getEditorHTMLContent()", [&](const ScriptOutcome& o) { html = o; });
  ASSERT_TRUE(test::waitUntil([&] { return html.has_value(); }, kTimeoutMs));
  ASSERT_TRUE(html->ok()) << html->message;
  // The remote image is in the HTML, yet it must never be fetched.
  EXPECT_NE(html->value->get<std::string>().find("remote.png"), std::string::npos);
  // Gives the page 200 ms to start any fetch of the image or the link.
  test::spin(200);
  ASSERT_EQ(recorder.urls.size(), 1u) << recorder.urls.back();
  EXPECT_EQ(recorder.urls[0].rfind("file://", 0), 0u) << recorder.urls[0];
}

// Runs the action and gives what the console got; the completion must not run.
std::string failingRun(EditorWebView& on, const WebViewAction& action) {
  int completed = 0;
  // Counts completeAction emissions; a failed evaluation must emit none.
  auto sub = on.resultSubject()->subscribe([&](const EditorWebViewResult& r) {
    if (r.kind == EditorWebViewResult::Kind::completeAction) ++completed;
  });
  bool called = false;
  ::testing::internal::CaptureStdout();
  on.performAction(action, [&](const std::optional<json>&) { called = true; });
  // The evaluation gets 300 ms to fail. Nothing waits on a completion, since none should come.
  test::spin(300);
  std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(called) << EditorWebView::script(action);
  EXPECT_EQ(completed, 0) << EditorWebView::script(action);
  // The error alone, on one line.
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
  return console;
}

TEST_F(EditorWebViewTest, AFailedEvaluationPrintsTheErrorAndCallsNothing) {
  setContent(paragraphOf("kept").dump());
  EXPECT_NE(failingRun(*view, WebViewAction::setEditorContent("not JSON")).find("not valid JSON"),
            std::string::npos);
  EXPECT_NE(failingRun(*view, WebViewAction::setEditorContent("[1]")).find("not a document"),
            std::string::npos);
  // The refused contents left the earlier text in place.
  EXPECT_EQ(plainText(), "kept");
}

TEST_F(EditorWebViewTest, ARequestBeforeThePageHasLoadedCallsNoCompletion) {
  EditorWebView fresh;
  std::vector<EditorWebViewResult::Kind> emitted;
  auto sub = fresh.resultSubject()->subscribe(
      [&](const EditorWebViewResult& r) { emitted.push_back(r.kind); });
  // The fresh view has not finished loading, so the request is refused and "not loaded" is
  // printed.
  std::string console = failingRun(fresh, WebViewAction::getContentHTML());
  EXPECT_NE(console.find("not loaded"), std::string::npos) << console;
  ASSERT_TRUE(test::waitUntil([&] { return fresh.isLoaded(); }, kTimeoutMs));
  test::spin(50);
  // The refused request emitted nothing; the only result is finishedLoading, once the page is
  // ready.
  EXPECT_EQ(emitted, std::vector{EditorWebViewResult::Kind::finishedLoading});
  // An empty editor renders as "<p></p>".
  EXPECT_EQ(text(run(fresh, WebViewAction::getContentHTML())), "<p></p>");
}

TEST_F(EditorWebViewTest, APageWithoutTheFunctionsTakesTheErrorPath) {
  // The pid in the name keeps concurrent runs from sharing one file.
  auto page =
      std::filesystem::temp_directory_path() / ("pv-bare-" + std::to_string(::getpid()) + ".html");
  std::ofstream(page) << "<!DOCTYPE html><html><body>no editor here</body></html>";
  EditorWebView bare(page);
  ASSERT_TRUE(test::waitUntil([&] { return bare.isLoaded(); }, kTimeoutMs));
  for (const auto& [action, function] :
       {std::pair{WebViewAction::setEditorContent("{}"), "setEditorContent"},
        std::pair{WebViewAction::getContentHTML(), "getEditorHTMLContent"},
        std::pair{WebViewAction::getContentPlainText(), "getEditorPlainTextContent"}}) {
    // For each action, the printed error names the page function it could not find.
    EXPECT_NE(failingRun(bare, action).find(function), std::string::npos) << function;
  }
  std::filesystem::remove(page);
}

TEST_F(EditorWebViewTest, EverySuccessIsEmittedWithItsActionAndResult) {
  std::vector<EditorWebViewResult> emitted;
  auto sub =
      view->resultSubject()->subscribe([&](const EditorWebViewResult& r) { emitted.push_back(r); });
  std::string content = paragraphOf("emitted").dump();
  // Without a completion the result is still emitted.
  view->performAction(WebViewAction::setEditorContent(content), nullptr);
  // request with invokeAction is a second way to run an action, here also with no completion.
  view->request(EditorWebViewRequest::invokeAction(WebViewAction::getContentPlainText(), nullptr));
  ASSERT_TRUE(test::waitUntil([&] { return emitted.size() == 2; }, kTimeoutMs));
  EXPECT_EQ(emitted[0].kind, EditorWebViewResult::Kind::completeAction);
  EXPECT_EQ(emitted[0].action.kind, WebViewAction::Kind::setEditorContent);
  EXPECT_EQ(emitted[0].action.content, content);
  // setEditorContent gives no value, so its emitted result is nullopt.
  EXPECT_EQ(emitted[0].result, std::nullopt);
  EXPECT_EQ(emitted[1].action.kind, WebViewAction::Kind::getContentPlainText);
  EXPECT_EQ(emitted[1].result, json("emitted"));
}

TEST_F(EditorWebViewTest, ARequestInFlightCompletesAfterTheViewIsGone) {
  auto gone = std::make_unique<EditorWebView>();
  ASSERT_TRUE(test::waitUntil([&] { return gone->isLoaded(); }, kTimeoutMs));
  std::optional<json> result;
  gone->performAction(WebViewAction::getContentHTML(),
                      [&](const std::optional<json>& value) { result = value; });
  // The view is destroyed while the evaluation is under way. The completion must still arrive with
  // the page's answer.
  gone.reset();
  ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, kTimeoutMs));
  EXPECT_EQ(*result, json("<p></p>"));
}

TEST_F(EditorWebViewTest, APageWhoseRendererDiesIsLoadedAgain) {
  EditorWebView own;
  ASSERT_TRUE(test::waitUntil([&] { return own.isLoaded(); }, kTimeoutMs));
  int finished = 0;
  auto sub = own.resultSubject()->subscribe([&](const EditorWebViewResult& r) {
    finished += r.kind == EditorWebViewResult::Kind::finishedLoading;
  });
  ::testing::internal::CaptureStderr();
  // The view's page is not reachable from outside: end every renderer.
  ASSERT_GT(killRenderers(), 0);
  // Exactly one finishedLoading must follow, from the reload.
  bool reloaded = test::waitUntil([&] { return finished == 1 && own.isLoaded(); }, kTimeoutMs);
  std::string console = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reloaded) << console;
  run(own, WebViewAction::setEditorContent(paragraphOf("again").dump()));
  EXPECT_EQ(text(run(own, WebViewAction::getContentPlainText())), "again");
}

TEST_F(EditorWebViewTest, MessagesFromThePageChangeNothing) {
  setContent(paragraphOf("unchanged").dump());
  std::string before = html();
  std::vector<EditorWebViewResult> emitted;
  auto sub =
      view->resultSubject()->subscribe([&](const EditorWebViewResult& r) { emitted.push_back(r); });
  // A known type, an unknown type, a non-string type, a non-object body, a bare string, and a
  // handler name other than iosHandler. None of them may emit a result or change the content.
  const ScriptMessage messages[] = {
      {"iosHandler", {{"type", "copy_note"}}},
      {"iosHandler", {{"type", "no_such_type"}}},
      {"iosHandler", {{"type", 7}}},
      {"iosHandler", json::array({"type"})},
      {"iosHandler", "copy_note"},
      {"copyHandler", {{"type", "copy_note"}}},
  };
  for (const auto& m : messages) view->didReceiveScriptMessage(m);
  test::spin(50);
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(html(), before);
}

TEST(EditorWebViewDeathTest, AMissingPageStopsTheProgramNamingTheFile) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
  // The threadsafe style re-runs the test binary for the child process, so the web application is
  // set up inside the statement itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Making a view on a missing file must end the process with the path in its output.
  EXPECT_DEATH(
      {
        test::ensureWebApplication();
        EditorWebView view(std::filesystem::path("/nonexistent/pages/index.html"));
      },
      "/nonexistent/pages/index.html");
}

}  // namespace
}  // namespace pv
