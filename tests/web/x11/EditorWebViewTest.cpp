#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Resources.h"
#include "support/qt/EventLoop.h"
#include "support/web/WebApplication.h"
#include "web/EditorWebView.h"
#include "web/WebPageHost.h"

namespace pv {
namespace {

using nlohmann::json;

constexpr int kTimeoutMs = 20000;

// The real editor page in QtWebEngine, loaded once for the suite.
class EditorWebViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    test::ensureWebApplication();
    view = new EditorWebView();
    test::waitUntil([] { return view->isLoaded(); }, kTimeoutMs);
  }
  static void TearDownTestSuite() {
    delete view;
    view = nullptr;
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    ASSERT_TRUE(view->isLoaded()) << "the editor page did not load";
  }

  // Carries out the action and gives the completion's result; fails the
  // test when the completion does not come.
  static std::optional<json> run(EditorWebView& on, const WebViewAction& action) {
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
    return value && value->is_string() ? value->get<std::string>() : "<not a text>";
  }

  static void setContent(const std::string& content) {
    run(*view, WebViewAction::setEditorContent(content));
  }
  static std::string html() { return text(run(*view, WebViewAction::getContentHTML())); }
  static std::string plainText() { return text(run(*view, WebViewAction::getContentPlainText())); }

  static inline EditorWebView* view = nullptr;
};

json paragraphOf(const std::string& text) {
  return {
      {"type", "doc"},
      {"content", json::array({{{"type", "paragraph"},
                                {"content", json::array({{{"type", "text"}, {"text", text}}})}}})}};
}

TEST_F(EditorWebViewTest, TextsThatNeedQuotingReachThePageUnchanged) {
  const std::vector<std::string> texts = {"back\\slash",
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
  WebPageHost host;
  ASSERT_TRUE(host.load(resourcePath("index.html")));
  ASSERT_TRUE(test::waitUntil([&] { return host.isLoaded(); }, kTimeoutMs));
  for (const auto& original : texts) {
    SCOPED_TRACE(original);
    // Pretty-printed JSON with CR LF between members: raw line feeds and
    // carriage returns in the script text as well as escaped ones.
    std::string content = paragraphOf(original).dump(2);
    for (std::size_t at = content.find('\n'); at != std::string::npos;
         at = content.find('\n', at + 2)) {
      content.insert(at, "\r");
    }
    setContent(content);
    EXPECT_EQ(plainText(), original);

    // The form page's quoting, read back as a script literal.
    std::optional<ScriptOutcome> outcome;
    host.evaluate("String(" + javaScriptQuoted(original) + ")",
                  [&](const ScriptOutcome& o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, kTimeoutMs));
    ASSERT_TRUE(outcome->ok()) << outcome->message;
    EXPECT_EQ(outcome->value, json(original));
  }
}

TEST(JavaScriptQuotedTest, EscapesEachCharacterOnce) {
  EXPECT_EQ(javaScriptQuoted(""), "\"\"");
  EXPECT_EQ(javaScriptQuoted("a\"b\n"), "\"a\\\"b\\n\"");
  EXPECT_EQ(javaScriptQuoted("'"), "\"\\'\"");
  EXPECT_EQ(javaScriptQuoted("\\'"), "\"\\\\\\'\"");
  EXPECT_EQ(javaScriptQuoted("x\u2028y\u2029"), "\"x\\u2028y\\u2029\"");
  EXPECT_EQ(EditorWebView::script(WebViewAction::setEditorContent("a\\'\r\u2028")),
            "setEditorContent(\"a\\\\\\'\\r\u2028\");");
}

}  // namespace
}  // namespace pv
