#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/EditorWebView.h"
#include "web/ResultObservable.h"
#include "web/ScriptMessageHandler.h"

namespace pv {
namespace {

struct View : ResultObservable<std::string> {};

TEST(ResultObservableTest, EachViewHasItsOwnSignalMadeOnFirstUse) {
  View a, b;
  std::vector<std::string> seenA, seenB;
  // Sent before anyone subscribed: no current value is kept.
  a.resultSubject()->send("early");
  auto subA = a.resultSubject()->subscribe([&](const std::string& v) { seenA.push_back(v); });
  auto subB = associatedResultSubject<std::string>(b)->subscribe(
      [&](const std::string& v) { seenB.push_back(v); });
  a.resultSubject()->send("to a");
  associatedResultSubject<std::string>(b)->send("to b");
  EXPECT_EQ(seenA, std::vector<std::string>{"to a"});
  EXPECT_EQ(seenB, std::vector<std::string>{"to b"});
}

TEST(ResultObservableTest, AValueOfAnotherTypeUnderTheKeyIsReplaced) {
  View view;
  view.setAssociatedObject(&resultSubjectKey, 42);
  std::vector<std::string> seen;
  auto sub = view.resultSubject()->subscribe([&](const std::string& v) { seen.push_back(v); });
  view.resultSubject()->send("after");
  EXPECT_EQ(seen, std::vector<std::string>{"after"});
}

struct Recorder : ScriptMessageHandler {
  void didReceiveScriptMessage(const ScriptMessage& message) override {
    names.push_back(message.name);
  }
  std::vector<std::string> names;
};

TEST(WeakScriptMessageHandlerTest, ForwardsWhileTheDelegateExistsOnly) {
  auto delegate = std::make_unique<Recorder>();
  WeakScriptMessageHandler forwarder(*delegate);
  forwarder.didReceiveScriptMessage({"iosHandler", {}});
  EXPECT_EQ(delegate->names, std::vector<std::string>{"iosHandler"});
  delegate.reset();
  forwarder.didReceiveScriptMessage({"iosHandler", {}});  // reaches no one
}

TEST(JavaScriptQuotedTest, EscapesEachCharacterOnce) {
  struct Case {
    std::string text, quoted;
  } cases[] = {
      {"", R"("")"},
      {"a\"b\n", R"("a\"b\n")"},
      {"'", R"("\'")"},
      // The backslash is doubled before the apostrophe gets its own.
      {"\\'", R"("\\\'")"},
      {"\r\\n", R"("\r\\n")"},
      {"x\u2028y\u2029", R"("x\u2028y\u2029")"},
  };
  for (const auto& c : cases) EXPECT_EQ(javaScriptQuoted(c.text), c.quoted) << c.text;
}

TEST(EditorWebViewScriptTest, TheThreeScripts) {
  EXPECT_EQ(EditorWebView::script(WebViewAction::getContentHTML()), "getEditorHTMLContent();");
  EXPECT_EQ(EditorWebView::script(WebViewAction::getContentPlainText()),
            "getEditorPlainTextContent();");
  // U+2028 stays as it is in the editor's own quoting.
  EXPECT_EQ(EditorWebView::script(WebViewAction::setEditorContent("a\\'\"\r\n\u2028")),
            "setEditorContent(\"a\\\\\\'\\\"\\r\\n\u2028\");");
}

}  // namespace
}  // namespace pv
