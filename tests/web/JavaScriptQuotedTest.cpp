#include <gtest/gtest.h>

#include <string>

#include "web/EditorWebView.h"
#include "web/JavaScriptQuoted.h"

namespace pv {
namespace {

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
      // Other characters of those three bytes' range stay as they are.
      {"\u2027\u202A\u20AC", "\"\u2027\u202A\u20AC\""},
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
