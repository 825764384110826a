#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/document/JsonReader.h"
#include "screen/input/VariableFormBuilder.h"
#include "support/qt/EventLoop.h"
#include "support/web/WebApplication.h"
#include "web/EditorWebView.h"
#include "web/NoteVariableInputView.h"

namespace pv {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kTimeoutMs = 20000;

const char* kHostileTitle = R"(<img src=x onerror="window.ran='title'"> "$1" \u2028)";

Variable variable(const std::string& id, const std::string& type, const std::string& title,
                  const std::string& data = "{}") {
  Variable v;
  v.id = id;
  v.typeString = type;
  v.title = title;
  v.dataJSONString = data;
  return v;
}

json chip(const std::string& id, const std::string& title, json marks = json::array()) {
  return {{"type", "customButton"},
          {"attrs",
           {{"id", id}, {"title", title}, {"class", "custom-button"}, {"data", {{"type", "x"}}}}},
          {"marks", marks}};
}

json paragraph(json content) { return {{"type", "paragraph"}, {"content", content}}; }

// A note with each kind of control, rendered by the real editor page.
NoteV3 formNote() {
  NoteV3 note;
  note.id = "note-1";
  note.title = "Form";
  note.variables = {
      variable("name", "single_line_field", "Name"),
      variable("notes", "multi_line_field", "Notes"),
      variable("pick", "multiple_options", "Pick",
               R"({"options":[{"id":"a","text":"Alpha"},{"id":"b","text":"Beta <b>"}]})"),
      variable("agree", "toggle", kHostileTitle),
  };
  json doc = {
      {"type", "doc"},
      {"content",
       {paragraph({{{"type", "text"}, {"text", "Dear "}},
                   chip("name", "Name", json::array({{{"type", "bold"}}})),
                   {{"type", "text"}, {"text", ","}}}),
        paragraph({chip("notes", "Notes")}),
        {{"type", "bulletList"},
         {"content", {{{"type", "listItem"}, {"content", {paragraph({chip("pick", "Pick")})}}}}}},
        paragraph({chip("agree", kHostileTitle)}),
        paragraph(
            {{{"type", "text"}, {"text", "See "}},
             {{"type", "text"},
              {"text", "site"},
              {"marks", {{{"type", "link"}, {"attrs", {{"href", "https://example.com/a"}}}}}}}})}}};
  note.contentJSONString = doc.dump();
  return note;
}

// The real form page in QtWebEngine, in a window of its own; the editor page
// renders the notes it is given.
class NoteVariableInputViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    test::ensureWebApplication();
    editor = new EditorWebView();
    view = new NoteVariableInputView();
    view->resize(520, 480);
    view->show();
    view->activateWindow();
    test::waitUntil([] { return editor->isLoaded() && view->isLoaded(); }, kTimeoutMs);
  }
  static void TearDownTestSuite() {
    delete view;
    delete editor;
    view = nullptr;
    editor = nullptr;
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    ASSERT_TRUE(editor->isLoaded() && view->isLoaded()) << "the pages did not load";
    subscription = view->subscribeResults(
        [this](const VariableFormConfirmation& result) { results.push_back(result); });
  }

  static std::string render(const NoteV3& note) {
    std::optional<json> html;
    bool set = false;
    editor->performAction(WebViewAction::setEditorContent(note.contentJSONString),
                          [&](const std::optional<json>&) { set = true; });
    editor->performAction(WebViewAction::getContentHTML(),
                          [&](const std::optional<json>& value) { html = value; });
    EXPECT_TRUE(test::waitUntil([&] { return set && html; }, kTimeoutMs));
    return html && html->is_string() ? html->get<std::string>() : "";
  }

  // Shows the note's form as the form window would.
  void show(NoteV3 note) {
    std::vector<Variable> variables = note.variables;
    std::string formHTML = buildVariableFormHTML(render(note), variables,
                                                 collectButtonMarks(note.contentDictionary()));
    view->setNote(note);
    view->loadFormHTML(formHTML);
    ASSERT_TRUE(test::waitUntil(
        [&] { return js("document.querySelector('.pv-pill') !== null") == json(true); },
        kTimeoutMs));
  }

  // The value of a script expression in the form page, through JSON.
  static json js(const std::string& expression) {
    std::optional<std::string> text;
    view->webView->page()->runJavaScript(
        QString::fromStdString("JSON.stringify((() => (" + expression + "))()) ?? 'null'"),
        [&](const QVariant& value) { text = value.toString().toStdString(); });
    EXPECT_TRUE(test::waitUntil([&] { return text.has_value(); }, kTimeoutMs)) << expression;
    return jsonread::parse(text.value_or("null")).value_or(json());
  }

  // Keys as the user types them into the page.
  static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  const QString& text = {}) {
    QWidget* target = view->webView->focusProxy();
    QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
  }
  static void type(const std::string& text) {
    for (char c : text) {
      key(static_cast<Qt::Key>(QChar(c).toUpper().unicode()), Qt::NoModifier, QString(QChar(c)));
    }
  }
  bool waitForResults(size_t count) {
    return test::waitUntil([&] { return results.size() >= count; }, kTimeoutMs);
  }

  static inline EditorWebView* editor = nullptr;
  static inline NoteVariableInputView* view = nullptr;
  std::vector<VariableFormConfirmation> results;
  Subscription subscription;
};

TEST_F(NoteVariableInputViewTest, TheUserFillsTheFormAndConfirmsWithTheButton) {
  show(formNote());
  // The first control has the focus; Tab goes on to the next.
  EXPECT_EQ(js("document.activeElement.placeholder"), json("Name"));
  type("Alice");
  key(Qt::Key_Tab);
  ASSERT_TRUE(test::waitUntil(
      [] { return js("document.activeElement.tagName") == json("TEXTAREA"); }, kTimeoutMs));
  type("one");
  key(Qt::Key_Return, Qt::NoModifier, "\r");
  type("two");
  js("(document.querySelector('select').value = 'b', true)");
  ASSERT_TRUE(test::waitUntil(
      [] { return js("document.querySelector('textarea').value") == json("one\ntwo"); },
      kTimeoutMs));
  EXPECT_EQ(js("document.querySelector('input').value"), json("Alice"));

  js("(document.getElementById('copy').click(), true)");
  ASSERT_TRUE(waitForResults(1));
  const VariableFormConfirmation& result = results[0];
  EXPECT_EQ(result.note.id, "note-1");
  EXPECT_EQ(result.text,
            "Dear Alice,\none\ntwo\nBeta <b>\n" + std::string(kHostileTitle) + "\nSee site");
  EXPECT_THAT(result.html, HasSubstr(R"(<span style="font-weight:700;">Alice</span>)"));
  EXPECT_THAT(result.html, HasSubstr("one<br>two"));
  EXPECT_THAT(result.html, HasSubstr("<li><p>Beta &lt;b&gt;</p></li>"));
  // The note's own markup stays as the editor made it.
  EXPECT_THAT(
      result.html,
      HasSubstr(
          R"(<a target="_blank" rel="noopener noreferrer nofollow" href="https://example.com/a">site</a>)"));
  EXPECT_THAT(result.html,
              HasSubstr(R"(&lt;img src=x onerror="window.ran='title'"&gt; "$1" \u2028)"));
  for (const char* control : {"<input", "<textarea", "<select", "pv-pill", "<button"}) {
    EXPECT_THAT(result.html, Not(HasSubstr(control)));
  }
  // The title was shown as text and ran nothing.
  EXPECT_EQ(js("typeof window.ran"), json("undefined"));
  EXPECT_EQ(js("document.querySelector('span.pv-pill').textContent"), json(kHostileTitle));
}

TEST_F(NoteVariableInputViewTest, ControlReturnConfirmsOnceAndTheContentCanBeAskedFor) {
  show(formNote());
  type("Bob");
  key(Qt::Key_Return, Qt::ControlModifier, "\r");
  key(Qt::Key_Return, Qt::ControlModifier, "\r");
  ASSERT_TRUE(waitForResults(1));
  test::spin(300);
  EXPECT_EQ(results.size(), 1u);
  EXPECT_THAT(results[0].text, HasSubstr("Dear Bob,"));

  view->requestFinalContent();
  ASSERT_TRUE(waitForResults(2));
  EXPECT_EQ(results[1].html, results[0].html);
  EXPECT_EQ(results[1].text, results[0].text);
  json content = js("getFinalContent()");
  EXPECT_EQ(content["text"], json(results[0].text));
}

TEST_F(NoteVariableInputViewTest, MarkupInTheFormRunsNothing) {
  view->setNote(formNote());
  view->loadFormHTML(
      R"(<p>x <input class="pv-pill" type="text" onfocus="window.ran='focus'" /></p>)"
      R"(<script>window.ran='script'</script><img src="x" onerror="window.ran='img'">)"
      R"(<a href=" java&#9;script:window.ran='link'">link</a><iframe srcdoc="<script>parent.ran='frame'</script>"></iframe>)"
      R"(<svg><script>window.ran='svg'</script></svg><style>p{display:none}</style>)");
  ASSERT_TRUE(test::waitUntil(
      [] { return js("document.querySelector('#form a') !== null") == json(true); }, kTimeoutMs));
  js("(document.querySelector('#form a').click(), true)");
  test::spin(300);
  EXPECT_EQ(js("typeof window.ran"), json("undefined"));
  EXPECT_EQ(js("document.querySelector('#form a').hasAttribute('href')"), json(false));
  EXPECT_EQ(js("document.querySelectorAll('#form script, #form iframe, #form svg, #form style, "
               "#form [onerror], #form [onfocus]').length"),
            json(0));
  EXPECT_EQ(js("document.activeElement.tagName"), json("INPUT"));
}

TEST_F(NoteVariableInputViewTest, MessagesThatAreNoConfirmationAreIgnored) {
  NoteVariableInputView fresh;
  fresh.handleCopyMessage({"copyHandler", {{"html", "<p>x</p>"}, {"text", "x"}}});  // no note yet
  auto sub =
      fresh.subscribeResults([this](const VariableFormConfirmation& r) { results.push_back(r); });
  fresh.setNote(formNote());
  fresh.handleCopyMessage({"copyHandler", {{"html", "<p>x</p>"}}});
  fresh.handleCopyMessage({"copyHandler", {{"html", "<p>x</p>"}, {"text", 3}}});
  fresh.handleCopyMessage({"copyHandler", json::array({"<p>x</p>", "x"})});
  fresh.handleCopyMessage({"otherHandler", {{"html", "<p>x</p>"}, {"text", "x"}}});
  EXPECT_TRUE(results.empty());
  fresh.handleCopyMessage({"copyHandler", {{"html", "<p>x</p>"}, {"text", "x"}}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].text, "x");
}

TEST_F(NoteVariableInputViewTest, AFormSentBeforeThePageHasLoadedIsShownOnceItHas) {
  testing::internal::CaptureStdout();
  NoteVariableInputView fresh;
  fresh.setNote(formNote());
  fresh.loadFormHTML(R"(<p>early <input class="pv-pill" type="text" placeholder="E" /></p>)");
  ASSERT_TRUE(test::waitUntil([&] { return fresh.isLoaded(); }, kTimeoutMs));
  std::optional<std::string> placeholder;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        fresh.webView->page()->runJavaScript(
            "String(document.querySelector('.pv-pill')?.placeholder)",
            [&](const QVariant& v) { placeholder = v.toString().toStdString(); });
        test::spin(50);
        return placeholder == "E";
      },
      kTimeoutMs));
  std::string console = testing::internal::GetCapturedStdout();
  EXPECT_THAT(console, HasSubstr("Error inserting content: "));
}

TEST_F(NoteVariableInputViewTest, AMissingPageIsReported) {
  testing::internal::CaptureStdout();
  NoteVariableInputView missing("/nonexistent/input.html");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: File not found\n");
  EXPECT_FALSE(missing.isLoaded());
}

}  // namespace
}  // namespace pv
