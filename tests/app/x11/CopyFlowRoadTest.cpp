/*
 * Runs the copy flow on a real display. SetUp starts a full delegate with the session's clipboard
 * and key synthesiser and waits for its web view to load. It then shows a line edit, makes it
 * frontmost and types text into it as a user would. Each test publishes a note through noteToCopy
 * and watches the line edit. A note without variables is pasted at once; a note with a variable
 * opens a form window that pastes the filled text on submit and pastes nothing on Escape.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/AppDelegate.h"
#include "app/x11/DisplayServicesTest.h"
#include "model/state/GlobalVariables.h"
#include "platform/Services.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/X11KeySynthesizer.h"
#include "platform/linux/X11Pasteboard.h"
#include "platform/memory/MemoryAccessibility.h"
#include "platform/memory/MemoryKeyboardTap.h"
#include "platform/memory/MemoryLoginItems.h"
#include "support/qt/EventLoop.h"

namespace pv {
namespace {

using nlohmann::json;

// Generous, because web pages load and windows map on a real display.
constexpr int kTimeoutMs = 10000;

// Runs through the shell; any nonzero status fails the test and reports the command.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

json paragraph(json content) { return {{"type", "paragraph"}, {"content", content}}; }

// The content is wrapped in a doc node and serialized, as contentJSONString holds a JSON string.
NoteV3 note(const std::string& title, json content, std::vector<Variable> variables = {}) {
  NoteV3 n;
  n.id = "note-" + title;
  n.title = title;
  n.contentJSONString = json{{"type", "doc"}, {"content", content}}.dump();
  n.variables = std::move(variables);
  return n;
}

NoteV3 greetingWithName() {
  Variable name;
  name.id = "name";
  name.title = "Name";
  name.typeString = "single_line_field";
  json chip = {
      {"type", "customButton"},
      {"attrs", {{"id", "name"}, {"title", "Name"}, {"data", {{"type", "single_line_field"}}}}}};
  return note("Greeting", {paragraph({{{"type", "text"}, {"text", "Dear "}}, chip})}, {name});
}

// The delegate of this process on the session's display: the real editor
// and form pages, clipboard, key synthesiser and window manager. A line edit
// of another window stands for where the user typed the abbreviation.
class CopyFlowRoadTest : public test::DisplayServicesTest<DesktopWorkspace> {
 protected:
  void SetUp() override {
    DisplayServicesTest::SetUp();
    // The base class can skip when no display is available; returning here avoids building the
    // delegate.
    if (IsSkipped()) return;
    pasteboard = X11Pasteboard::create();
    keys = X11KeySynthesizer::create();
    ASSERT_NE(keys, nullptr);
    delegate = std::make_unique<AppDelegate>(
        taps.factory(), std::vector<std::string>{"pravik", "--launchedAtLogin"});
    delegate->usePasteOutput(*pasteboard, *keys);
    delegate->applicationDidFinishLaunching();
    // The form and the copy rely on the delegate's loaded web page.
    ASSERT_TRUE(test::waitUntil([&] { return delegate->webView && delegate->webView->isLoaded(); },
                                kTimeoutMs));

    target = std::make_unique<QLineEdit>();
    target->setWindowTitle("target");
    target->setGeometry(60, 300, 400, 40);
    target->show();
    ASSERT_TRUE(test::waitUntil([&] { return target->isVisible(); }, kTimeoutMs));
    // The spin gives the window manager time to map the window before it is activated.
    test::spin(200);
    targetID = static_cast<WindowHandle>(target->winId());
    workspace.activate(targetID);
    ASSERT_TRUE(frontmostBecomes(targetID));
    // The user typed "ab", an abbreviation, after some text of theirs.
    run("xdotool type --delay 20 'Hi ab'");
    ASSERT_TRUE(test::waitUntil([&] { return target->text() == "Hi ab"; }, kTimeoutMs));
    // 2 is the length of "ab", so the paste removes those two characters and leaves "Hi ".
    delegate->abbreviationWatcher.pendingDeleteCount = 2;
  }
  // Torn down in reverse: the delegate goes before the keys and pasteboard it was given through
  // usePasteOutput.
  void TearDown() override {
    target.reset();
    delegate.reset();
    keys.reset();
    pasteboard.reset();
    DisplayServicesTest::TearDown();
  }

  bool frontmostBecomes(WindowHandle window) {
    return test::waitUntil([&] { return workspace.frontmostWindow() == window; }, kTimeoutMs);
  }
  QWidget* formWindow() {
    // Null when no form exists or it has closed.
    return delegate->variableForm ? delegate->variableForm->variableFormWindow() : nullptr;
  }

  MemoryKeyboardTapFactory taps;
  std::unique_ptr<X11Pasteboard> pasteboard;
  std::unique_ptr<X11KeySynthesizer> keys;
  std::unique_ptr<AppDelegate> delegate;
  std::unique_ptr<QLineEdit> target;
  WindowHandle targetID = 0;
};

TEST_F(CopyFlowRoadTest, ANoteWithoutVariablesReplacesTheAbbreviation) {
  GlobalVariables::noteToCopy().publish(
      note("Plain", {paragraph({{{"type", "text"}, {"text", "Hello"}}})}));
  // "Hi ab" minus "ab" plus "Hello" gives "Hi Hello".
  EXPECT_TRUE(test::waitUntil([&] { return target->text() == "Hi Hello"; }, kTimeoutMs))
      << target->text().toStdString();
}

TEST_F(CopyFlowRoadTest, TheFormIsFilledInAndPastedWhereTheUserTyped) {
  GlobalVariables::noteToCopy().publish(greetingWithName());
  ASSERT_TRUE(
      test::waitUntil([&] { return formWindow() && formWindow()->isVisible(); }, kTimeoutMs));
  EXPECT_EQ(formWindow()->windowTitle(), QString("Greeting"));
  // Typed keys only reach the form once it is frontmost.
  ASSERT_TRUE(frontmostBecomes(static_cast<WindowHandle>(formWindow()->winId())));
  test::spin(300);
  // The first control has the focus: the user types at once.
  run("xdotool type --delay 30 'Bob'");
  test::spin(300);
  // ctrl+Return submits the form.
  run("xdotool key ctrl+Return");
  EXPECT_TRUE(test::waitUntil([&] { return target->text() == "Hi Dear Bob"; }, kTimeoutMs))
      << target->text().toStdString();
  EXPECT_EQ(formWindow(), nullptr);
}

TEST_F(CopyFlowRoadTest, EscapeInTheFormPastesNothing) {
  GlobalVariables::noteToCopy().publish(greetingWithName());
  ASSERT_TRUE(
      test::waitUntil([&] { return formWindow() && formWindow()->isVisible(); }, kTimeoutMs));
  ASSERT_TRUE(frontmostBecomes(static_cast<WindowHandle>(formWindow()->winId())));
  run("xdotool key Escape");
  ASSERT_TRUE(test::waitUntil([&] { return formWindow() == nullptr; }, kTimeoutMs));
  // After the form closes, focus returns to where the user typed.
  EXPECT_TRUE(frontmostBecomes(targetID));
  // The 1.5 s wait gives any late paste time to show; the text must stay unchanged.
  test::spin(1500);
  EXPECT_EQ(target->text(), QString("Hi ab"));
}

}  // namespace
}  // namespace pv
