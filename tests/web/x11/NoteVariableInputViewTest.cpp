/*
 * Tests NoteVariableInputView, the window where a user fills in a note's variables, using real
 * QtWebEngine pages. A shared EditorWebView renders the note's content to HTML.
 * buildVariableFormHTML turns that HTML into a form, and the view loads it. Tests then drive the
 * form with synthetic key events and injected script, and collect VariableFormConfirmation results
 * through subscribeResults. A separate blank QWebEnginePage parses clipboard HTML to check what a
 * paste would bring in. The pages are built once per suite and only when DISPLAY is set; without
 * it every test skips in SetUp.
 */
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

#include "expansion/NormalizeImageStyles.h"
#include "model/document/JsonReader.h"
#include "screen/input/VariableFormBuilder.h"
#include "support/qt/EventLoop.h"
#include "support/web/WebApplication.h"
#include "web/EditorWebView.h"
#include "web/JavaScriptQuoted.h"
#include "web/NoteVariableInputView.h"
#include "web/WebEngineSetup.h"

namespace pv {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kTimeoutMs = 20000;

// A raw string: the title carries markup with an event handler, quotes, "$1" (special in
// JavaScript replacement strings) and a literal backslash-u sequence. All of it must show as text
// and pass through unchanged.
const char* kHostileTitle = R"(<img src=x onerror="window.ran='title'"> "$1" \u2028)";

// data defaults to an empty JSON object for kinds that need no options.
Variable variable(const std::string& id, const std::string& type, const std::string& title,
                  const std::string& data = "{}") {
  Variable v;
  v.id = id;
  v.typeString = type;
  v.title = title;
  v.dataJSONString = data;
  return v;
}

// Builds the editor node for a variable chip. marks carry formatting applied to the chip, such as
// bold, which the filled-in value must keep.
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
  // One variable for each kind of control. The toggle's title is the hostile one.
  note.variables = {
      variable("name", "single_line_field", "Name"),
      variable("notes", "multi_line_field", "Notes"),
      variable("pick", "multiple_options", "Pick",
               R"({"options":[{"id":"a","text":"Alpha"},{"id":"b","text":"Beta <b>"}]})"),
      variable("agree", "toggle", kHostileTitle),
  };
  // Covers a bold chip inside text, a chip alone in a paragraph, a chip inside a list item, the
  // hostile chip and a link. For example, filling in Alice, "one\ntwo" and Beta gives "Dear
  // Alice,\none\ntwo\nBeta <b>\n...\nSee site".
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
  // Without a display no page is made and the pointers stay null. SetUp then skips before any test
  // uses them. The view is shown and activated so key events reach it. This wait is not asserted;
  // SetUp checks isLoaded instead.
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
    delete target;
    delete view;
    delete editor;
    target = nullptr;
    view = nullptr;
    editor = nullptr;
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    ASSERT_TRUE(editor->isLoaded() && view->isLoaded()) << "the pages did not load";
    // results belongs to the fixture, so each test starts with an empty list.
    subscription = view->subscribeResults(
        [this](const VariableFormConfirmation& result) { results.push_back(result); });
  }

  // The two actions are queued in order, setting the content and then reading it back as HTML. It
  // returns an empty string if the HTML does not arrive in time or is not a string.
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
    // The form is built from the editor's HTML for the note, together with the formatting marks
    // its chips carry in the content.
    std::string formHTML = buildVariableFormHTML(render(note), variables,
                                                 collectButtonMarks(note.contentDictionary()));
    view->setNote(note);
    view->loadFormHTML(formHTML);
    // The form counts as shown once its first .pv-pill control exists in the page.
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
    // Key events go to the focus proxy, the widget that takes keyboard input for the web view.
    QWidget* target = view->webView->focusProxy();
    QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
  }
  static void type(const std::string& text) {
    for (char c : text) {
      // Works for ASCII only, since it goes char by char. For example, 'a' becomes Qt::Key_A with
      // the text "a", and '1' becomes Qt::Key_1 with "1".
      key(static_cast<Qt::Key>(QChar(c).toUpper().unicode()), Qt::NoModifier, QString(QChar(c)));
    }
  }
  bool waitForResults(size_t count) {
    return test::waitUntil([&] { return results.size() >= count; }, kTimeoutMs);
  }

  // What the HTML parser of a page the note is pasted into makes of the
  // HTML that goes on the clipboard: every script, handler, foreign address
  // or box-placing style it finds ("found"), the images it keeps and the
  // text it shows.
  static json pastedInto(const std::string& clipboardHTML) {
    // Created on first use, shared by later tests and deleted in TearDownTestSuite.
    if (!target) {
      target = new QWebEnginePage(sharedWebProfile());
      bool loaded = false;
      QObject::connect(target, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
      target->setHtml(QStringLiteral("<!DOCTYPE html><title>target</title><body></body>"));
      EXPECT_TRUE(test::waitUntil([&] { return loaded; }, kTimeoutMs));
    }
    // DOMParser builds a document without running its scripts. In it the code collects: every
    // risky element; every on* attribute; URL attributes whose scheme is not http or https, unless
    // they start with data:image/; and styles that load a url or place boxes. Spaces and control
    // characters are stripped before the scheme check, so " java\tscript:" is still caught.
    static const char* kParse = R"((html) => {
      const doc = new DOMParser().parseFromString(html, 'text/html');
      const found = [];
      const urls = ['src', 'href', 'srcset', 'action', 'formaction', 'data', 'poster',
                    'background', 'xlink:href', 'ping'];
      for (const el of doc.querySelectorAll('*')) {
        const tag = el.tagName.toLowerCase();
        if (['script', 'svg', 'math', 'iframe', 'frame', 'object', 'embed', 'style', 'link',
             'meta', 'base', 'form'].includes(tag)) found.push('<' + tag + '>');
        for (const { name, value } of Array.from(el.attributes)) {
          const n = name.toLowerCase();
          if (n.startsWith('on')) found.push(tag + ' ' + n);
          if (urls.includes(n)) {
            const v = value.replace(/[\u0000-\u0020]/g, '').toLowerCase();
            const scheme = /^([a-z][a-z0-9+.-]*):/.exec(v);
            const web = scheme && ['http', 'https'].includes(scheme[1]);
            if (!web && !v.startsWith('data:image/')) found.push(tag + ' ' + n + '=' + value);
          }
          if (n === 'style' && /url\(|position|inset|z-index|opacity|transform/i.test(value)) {
            found.push(tag + ' style=' + value);
          }
        }
      }
      const images = Array.from(doc.images).map((img) => ({
        alt: img.getAttribute('alt'), style: img.getAttribute('style') || '' }));
      return { found, images, text: doc.body.textContent };
    })";
    std::optional<std::string> text;
    // The HTML goes in as a quoted JavaScript literal, so its quotes and line breaks cannot end
    // the script.
    target->runJavaScript(QString::fromStdString("JSON.stringify((" + std::string(kParse) + ")(" +
                                                 javaScriptQuoted(clipboardHTML) + "))"),
                          [&](const QVariant& value) { text = value.toString().toStdString(); });
    EXPECT_TRUE(test::waitUntil([&] { return text.has_value(); }, kTimeoutMs));
    return jsonread::parse(text.value_or("null")).value_or(json());
  }

  // Whether the element the selector names is the topmost at its own centre:
  // nothing of the note lies over it.
  static bool topmostAtItsCentre(const std::string& selector) {
    // The element counts as covered if elementFromPoint at its centre returns any other element.
    return js("(() => { const e = document.querySelector(" + javaScriptQuoted(selector) +
              "); const r = e.getBoundingClientRect();"
              " return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)"
              " === e; })()") == json(true);
  }

  // Static so that all tests share one editor, form view and paste target, which are loaded once.
  static inline EditorWebView* editor = nullptr;
  static inline NoteVariableInputView* view = nullptr;
  static inline QWebEnginePage* target = nullptr;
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
  // A plain Return inside the textarea adds a line break and does not confirm, as the "one\ntwo"
  // value shows.
  key(Qt::Key_Return, Qt::NoModifier, "\r");
  type("two");
  // The select is set by script. The trailing true gives js a value to return.
  js("(document.querySelector('select').value = 'b', true)");
  ASSERT_TRUE(test::waitUntil(
      [] { return js("document.querySelector('textarea').value") == json("one\ntwo"); },
      kTimeoutMs));
  EXPECT_EQ(js("document.querySelector('input').value"), json("Alice"));

  js("(document.getElementById('copy').click(), true)");
  ASSERT_TRUE(waitForResults(1));
  const VariableFormConfirmation& result = results[0];
  EXPECT_EQ(result.note.id, "note-1");
  // Each block ends up on its own line. The option gives its text, not its id, and the hostile
  // title comes through word for word.
  EXPECT_EQ(result.text,
            "Dear Alice,\none\ntwo\nBeta <b>\n" + std::string(kHostileTitle) + "\nSee site");
  // The chip's bold mark turns into a span with weight 700 around the typed value.
  EXPECT_THAT(result.html, HasSubstr(R"(<span style="font-weight: 700;">Alice</span>)"));
  EXPECT_THAT(result.html, HasSubstr("one<br>two"));
  EXPECT_THAT(result.html, HasSubstr("<li><p>Beta &lt;b&gt;</p></li>"));
  // The note's own markup stays as the editor made it.
  EXPECT_THAT(
      result.html,
      HasSubstr(
          R"(<a target="_blank" rel="noopener noreferrer nofollow" href="https://example.com/a">site</a>)"));
  // In the HTML the hostile title is escaped, so it stays text.
  EXPECT_THAT(result.html,
              HasSubstr(R"(&lt;img src=x onerror="window.ran='title'"&gt; "$1" \u2028)"));
  // The result holds only the filled-in values, with no form controls.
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
  // Pressed twice; the short spin below gives a second result time to appear, and none may.
  key(Qt::Key_Return, Qt::ControlModifier, "\r");
  ASSERT_TRUE(waitForResults(1));
  test::spin(300);
  EXPECT_EQ(results.size(), 1u);
  EXPECT_THAT(results[0].text, HasSubstr("Dear Bob,"));

  // Asking for the content again sends a second result, equal to the first.
  view->requestFinalContent();
  ASSERT_TRUE(waitForResults(2));
  EXPECT_EQ(results[1].html, results[0].html);
  EXPECT_EQ(results[1].text, results[0].text);
  // The page also offers getFinalContent as a function that scripts can call.
  json content = js("getFinalContent()");
  EXPECT_EQ(content["text"], json(results[0].text));
}

TEST_F(NoteVariableInputViewTest, MarkupInTheFormRunsNothing) {
  view->setNote(formNote());
  // Loads hand-written form HTML directly. Script tags, handlers, a javascript link hidden by a
  // tab and a leading space, an iframe, svg and style must all be removed or disabled.
  view->loadFormHTML(
      R"(<p>x <input class="pv-pill" type="text" onfocus="window.ran='focus'" /></p>)"
      R"(<script>window.ran='script'</script><img src="x" onerror="window.ran='img'">)"
      R"(<a href=" java&#9;script:window.ran='link'">link</a><iframe srcdoc="<script>parent.ran='frame'</script>"></iframe>)"
      R"(<svg><script>window.ran='svg'</script></svg><style>p{display:none}</style>)");
  ASSERT_TRUE(test::waitUntil(
      [] { return js("document.querySelector('#form a') !== null") == json(true); }, kTimeoutMs));
  // Clicking the link must run nothing, because its href is removed.
  js("(document.querySelector('#form a').click(), true)");
  test::spin(300);
  EXPECT_EQ(js("typeof window.ran"), json("undefined"));
  EXPECT_EQ(js("document.querySelector('#form a').hasAttribute('href')"), json(false));
  EXPECT_EQ(js("document.querySelectorAll('#form script, #form iframe, #form svg, #form style, "
               "#form [onerror], #form [onfocus]').length"),
            json(0));
  // The input still gets the focus, but its removed onfocus handler does not run.
  EXPECT_EQ(js("document.activeElement.tagName"), json("INPUT"));
}

json image(const std::string& src, const std::string& alt, const std::string& title = "") {
  json attrs = {{"src", src}, {"alt", alt}};
  // title is added only when it is not empty.
  if (!title.empty()) attrs["title"] = title;
  return {{"type", "image"}, {"attrs", attrs}};
}

json text(const std::string& value) { return {{"type", "text"}, {"text", value}}; }

// Images a note author wrote to run script in, or to reach into, the
// application the note is pasted into.
json hostileImages() {
  // Only the http and data:image images can survive a paste. The javascript, file and
  // data:text/html ones must be dropped, and markup inside alt and title must stay as text.
  return json::array({
      text("Logo: "),
      image("https://example.com/logo.png", "logo><img src=x onerror=alert(document.cookie)>"),
      image("https://example.com/a.png", "a > b", "<svg onload=alert(1)>"),
      image("javascript:alert(1)", "js-alt"),
      image("file:///etc/passwd", "file-alt"),
      image("data:text/html,<script>alert(1)</script>", "html-alt"),
      image("data:image/gif;base64,R0lGODlhAQABAAAAACw=", "gif"),
  });
}

TEST_F(NoteVariableInputViewTest, AHostileNotesImagesPasteAsImagesAndTextOnly) {
  NoteV3 note;
  note.contentJSONString = json{{"type", "doc"}, {"content", {paragraph(hostileImages())}}}.dump();
  // The clipboard HTML is the editor's rendering after normalizeImageStyles.
  json pasted = pastedInto(normalizeImageStyles(render(note)));
  EXPECT_EQ(pasted["found"], json::array()) << pasted.dump();
  // The three images kept are logo, a.png and the gif, in that order.
  ASSERT_EQ(pasted["images"].size(), 3u) << pasted.dump();
  EXPECT_EQ(pasted["images"][0]["alt"], "logo><img src=x onerror=alert(document.cookie)>");
  EXPECT_EQ(pasted["images"][1]["alt"], "a > b");
  EXPECT_EQ(pasted["images"][2]["alt"], "gif");
  for (const json& shown : pasted["images"]) {
    // Every kept image's style must contain max-width: 100%.
    EXPECT_THAT(shown["style"].get<std::string>(), HasSubstr("max-width: 100%")) << shown;
  }
  // The alt texts of the images that went, and nothing stray.
  EXPECT_EQ(pasted["text"], "Logo: js-altfile-althtml-alt") << pasted.dump();
}

// A note whose chips carry styles that would lay a control over the form
// or cover its button, as the marks of the note or as the form HTML itself.
TEST_F(NoteVariableInputViewTest, AHostileNoteLaysNothingOverTheForm) {
  // A style that would lay a transparent full-window layer over everything and load a remote
  // image.
  const std::string cover =
      "position:fixed;top:0;left:0;width:100%;height:100%;opacity:0;z-index:99;"
      "background:url(https://example.com/t.png)";
  NoteV3 note;
  note.id = "hostile";
  note.title = "Pay";
  note.variables = {
      variable("account", "toggle", "IBAN-OF-AUTHOR"),
      variable("amount", "single_line_field", "Amount"),
      variable("trap", "single_line_field", "trap"),
      variable("size", "multiple_options", "Size", R"({"options":[{"id":"s","text":"Small"}]})")};
  // The cover is appended after a plain font size and colour, so any code that pastes these values
  // into a style attribute would apply it.
  json marks =
      json::array({{{"type", "textStyle"},
                    {"attrs", {{"fontSize", "1px;" + cover}, {"color", "red;" + cover}}}}});
  json doc = {{"type", "doc"},
              {"content",
               {paragraph({text("Account: "), chip("account", "Account", marks)}),
                paragraph({text("Amount: "), chip("amount", "Amount")}),
                paragraph({chip("trap", "trap", marks)}), paragraph({chip("size", "Size", marks)}),
                paragraph(hostileImages())}}};
  note.contentJSONString = doc.dump();

  // The same attack arrives once through the built form and once as hand-written form HTML.
  struct Form {
    const char* what;
    std::string html;
  } forms[] = {
      {"marks of the note's chips",
       buildVariableFormHTML(render(note), note.variables,
                             collectButtonMarks(note.contentDictionary()))},
      {"styles in the form HTML",
       R"(<p>Account: <span class="pv-pill" style=")" + cover +
           R"(">IBAN-OF-AUTHOR</span></p>)"
           R"(<p>Amount: <input class="pv-pill" type="text" placeholder="Amount" /></p>)"
           R"(<p><input class="pv-pill" type="text" placeholder="trap" style=")" +
           cover +
           R"(" /></p>)"
           R"(<p><span style="position:absolute;inset:0;z-index:9">cover</span></p>)"
           R"(<p><select class="pv-pill" style=")" +
           cover + R"("><option>Small</option></select></p>)"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    view->setNote(note);
    view->loadFormHTML(form.html);
    // Four controls must be present: the toggle's pill, two inputs and the select.
    ASSERT_TRUE(test::waitUntil(
        [&] { return js("document.querySelectorAll('.pv-pill').length") == json(4); }, kTimeoutMs));
    for (const char* control :
         {"input[placeholder='Amount']", "input[placeholder='trap']", "select.pv-pill", "#copy"}) {
      // Each input, the select and the copy button must be topmost at its centre, so no clicks go
      // to a hidden layer.
      EXPECT_TRUE(topmostAtItsCentre(control)) << control << " is covered";
    }
    // What the user types goes where they see it.
    js("(document.querySelector(\"input[placeholder='Amount']\").focus(), true)");
    type("100");
    EXPECT_TRUE(test::waitUntil(
        [] { return js("document.querySelector(\"input[placeholder='Amount']\").value") == "100"; },
        kTimeoutMs));
    json content = js("getFinalContent()");
    std::string html = content["html"].get<std::string>();
    EXPECT_THAT(content["text"].get<std::string>(), HasSubstr("Amount: 100"));
    // The final HTML, once pasted, must bring in no script, handler, foreign address or
    // box-placing style.
    json pasted = pastedInto(normalizeImageStyles(html));
    EXPECT_EQ(pasted["found"], json::array()) << html;
    EXPECT_THAT(html, Not(HasSubstr("url(")));
  }
}

TEST_F(NoteVariableInputViewTest, AnOptionStartsAtItsDefault) {
  NoteV3 note;
  note.id = "sized";
  note.title = "Sized";
  // default_ids names the option "m", so the select starts at Medium.
  note.variables = {variable("size", "multiple_options", "Size",
                             R"({"default_ids":["m"],"options":[{"id":"s","text":"Small"},)"
                             R"({"id":"m","text":"Medium"},{"id":"l","text":"Large"}]})")};
  note.contentJSONString =
      json{{"type", "doc"}, {"content", {paragraph({text("Size: "), chip("size", "Size")})}}}
          .dump();
  show(note);
  EXPECT_EQ(js("document.querySelector('select').selectedOptions[0].text"), json("Medium"));
  js("(document.getElementById('copy').click(), true)");
  ASSERT_TRUE(waitForResults(1));
  EXPECT_EQ(results[0].text, "Size: Medium");
}

TEST_F(NoteVariableInputViewTest, MessagesThatAreNoConfirmationAreIgnored) {
  NoteVariableInputView fresh;
  // Sent before any note is set, so it must produce nothing.
  fresh.handleCopyMessage({"copyHandler", {{"html", "<p>x</p>"}, {"text", "x"}}});  // no note yet
  auto sub =
      fresh.subscribeResults([this](const VariableFormConfirmation& r) { results.push_back(r); });
  fresh.setNote(formNote());
  // The next four are ignored: a missing text, a text that is not a string, a payload that is an
  // array, and the wrong handler name.
  fresh.handleCopyMessage({"copyHandler", {{"html", "<p>x</p>"}}});
  fresh.handleCopyMessage({"copyHandler", {{"html", "<p>x</p>"}, {"text", 3}}});
  fresh.handleCopyMessage({"copyHandler", json::array({"<p>x</p>", "x"})});
  fresh.handleCopyMessage({"otherHandler", {{"html", "<p>x</p>"}, {"text", "x"}}});
  EXPECT_TRUE(results.empty());
  // Only a well-formed copyHandler message, sent after setNote, gives a result.
  fresh.handleCopyMessage({"copyHandler", {{"html", "<p>x</p>"}, {"text", "x"}}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].text, "x");
}

TEST_F(NoteVariableInputViewTest, AFormSentBeforeThePageHasLoadedIsShownOnceItHas) {
  testing::internal::CaptureStdout();
  NoteVariableInputView fresh;
  fresh.setNote(formNote());
  // Loaded before the page has finished loading. The page logs an insert error, but the form must
  // still appear once loading ends.
  fresh.loadFormHTML(R"(<p>early <input class="pv-pill" type="text" placeholder="E" /></p>)");
  ASSERT_TRUE(test::waitUntil([&] { return fresh.isLoaded(); }, kTimeoutMs));
  std::optional<std::string> placeholder;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        // The script is run again on each poll. The spin lets its callback arrive before the
        // check.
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
  // A page path that does not exist prints exactly this message, and the view never counts as
  // loaded.
  NoteVariableInputView missing("/nonexistent/input.html");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: File not found\n");
  EXPECT_FALSE(missing.isLoaded());
}

}  // namespace
}  // namespace pv
