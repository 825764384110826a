#include "expansion/CopyFlow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expansion/AbbreviationWatcher.h"
#include "expansion/PasteOutput.h"
#include "model/state/GlobalVariables.h"
#include "platform/KeyboardTap.h"
#include "platform/Services.h"
#include "platform/memory/ManualMainQueue.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/RecordingKeySynthesizer.h"
#include "support/RecordingEditorRenderer.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kBOM = "\xEF\xBB\xBF";

// Records what it is asked to show; the test confirms through `results`.
class RecordingFormPresenter final : public VariableFormPresenter {
 public:
  struct Shown {
    std::string noteID;
    size_t variableCount;
    std::string noteHTML;
    int deleteCount;
  };
  void presentVariableForm(const NoteV3& note, std::vector<Variable> variables,
                           const std::string& noteHTML, int deleteCount,
                           const std::shared_ptr<TypedAfterMatch>& = nullptr) override {
    shown.push_back({note.id, variables.size(), noteHTML, deleteCount});
  }
  Subscription subscribeConfirmations(
      std::function<void(const VariableFormConfirmation&)> handler) override {
    handlers.push_back(std::move(handler));
    return Subscription([this] { handlers.clear(); });
  }
  void finishVariableInput(const NoteV3& note, const std::string& html,
                           const std::string& text) override {
    finished.push_back({note, html, text});
  }

  std::vector<Shown> shown;
  std::vector<std::function<void(const VariableFormConfirmation&)>> handlers;
  std::vector<VariableFormConfirmation> finished;
};

NoteV3 note(const std::string& id, std::vector<std::string> variableTypes = {}) {
  NoteV3 n;
  n.id = id;
  n.contentJSONString = R"({"type":"doc","note":")" + id + R"("})";
  for (const auto& type : variableTypes) {
    Variable v;
    v.typeString = type;
    v.title = type;
    n.variables.push_back(v);
  }
  return n;
}

class CopyFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services::setMainQueue(&queue);
    flow.setRenderer(&renderer);
    // A value an earlier test published would be expanded at binding.
    GlobalVariables::noteToCopy().publish(std::nullopt);
  }
  void TearDown() override { services::setMainQueue(nullptr); }

  // The abbreviation was just matched: the watcher recorded its length.
  void matched(const NoteV3& n, int length) {
    watcher.pendingDeleteCount = length;
    flow.expandNote(n);
  }
  int deletes() const { return synthesizer.presses(keycode::kDelete); }
  int pastes() const { return synthesizer.presses(keycode::kV); }
  // The page's answer to a render: the HTML and the plain text.
  static Json rendering(const std::string& html, const std::string& text) {
    return {{"html", html}, {"text", text}};
  }
  // Answers the render with the HTML <p>text</p> and the plain text; the
  // target then fetches the paste.
  void renderNext(const std::string& text) {
    ASSERT_TRUE(renderer.answerNext(rendering("<p>" + text + "</p>", text)));
    fetched();
  }
  void fetched() {
    pasteboard.simulateFetch(pasteboardtype::kHTML);
    queue.advance(PasteOutput::kFetchesSettled);
  }
  std::vector<std::pair<std::string, std::string>> pasted() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& write : pasteboard.writes) {
      // An expansion is one item, marked for clipboard histories.
      if (write.size() == 1 && write[0].entries.size() == 3 &&
          write[0].entries[2].first == pasteboardtype::kPasswordManagerHint) {
        out.emplace_back(write[0].entries[0].second, write[0].entries[1].second);
      }
    }
    return out;
  }

  ManualMainQueue queue;
  MemoryPasteboard pasteboard;
  RecordingKeySynthesizer synthesizer;
  AbbreviationWatcher watcher{nullptr};
  PasteOutput paste{pasteboard, synthesizer, watcher};
  RecordingFormPresenter form;
  test::RecordingEditorRenderer renderer;
  CopyFlow flow{paste, form, watcher};
};

TEST_F(CopyFlowTest, NoteWithoutVariablesRendersInOneCallAndPastesBothTexts) {
  matched(note("n1"), 3);
  EXPECT_THAT(renderer.kinds(), ElementsAre(R"(render:{"type":"doc","note":"n1"})"));
  EXPECT_EQ(pastes(), 0);
  ASSERT_TRUE(renderer.answerNext(rendering("<p>Hi</p>", "Hi")));
  EXPECT_EQ(pastes(), 1);
  EXPECT_EQ(deletes(), 3);
  EXPECT_THAT(pasted(), ElementsAre(std::pair{kBOM + "<p>Hi</p>", std::string("Hi")}));
  EXPECT_THAT(form.shown, IsEmpty());
  EXPECT_FALSE(renderer.answerNext());
}

// The page is asked again only for a note whose content is not the one its
// kept texts were rendered from: a sync or a realtime change replaced it.
TEST_F(CopyFlowTest, ANoteRenderedBeforePastesItsKeptTextsUntilItsContentChanges) {
  NoteV3 n = note("n1");
  matched(n, 3);
  renderNext("One");
  matched(n, 3);
  EXPECT_EQ(renderer.calls.size(), 1u) << "the kept texts were not used";
  EXPECT_EQ(pastes(), 1) << "pasted inside the match";
  queue.runPending();
  fetched();
  EXPECT_EQ(pastes(), 2);
  EXPECT_EQ(deletes(), 6);

  NoteV3 changed = n;
  changed.contentJSONString = R"({"type":"doc","note":"changed"})";
  matched(changed, 3);
  ASSERT_EQ(renderer.calls.size(), 2u);
  EXPECT_EQ(renderer.kinds().back(), "render:" + changed.contentJSONString);
  renderNext("Two");
  // The content it had before is not the one kept any more either.
  matched(n, 3);
  ASSERT_EQ(renderer.calls.size(), 3u);
  renderNext("One again");
  EXPECT_THAT(pasted(),
              ElementsAre(std::pair{kBOM + "<p>One</p>", std::string("One")},
                          std::pair{kBOM + "<p>One</p>", std::string("One")},
                          std::pair{kBOM + "<p>Two</p>", std::string("Two")},
                          std::pair{kBOM + "<p>One again</p>", std::string("One again")}));
}

TEST_F(CopyFlowTest, AnyVariableGoesThroughTheFormWithTheHTMLRenderedEachTime) {
  for (const char* type : {"link", "date", "single_line_field"}) {
    SCOPED_TRACE(type);
    for (int time = 0; time < 2; ++time) {
      renderer.calls.clear();
      form.shown.clear();
      matched(note("n", {type}), 2);
      EXPECT_THAT(renderer.kinds(), ElementsAre(R"(render:{"type":"doc","note":"n"})"));
      ASSERT_TRUE(renderer.answerNext(rendering("<p><button data-id=\"x\">t</button></p>", "t")));
      ASSERT_EQ(form.shown.size(), 1u);
      EXPECT_EQ(form.shown[0].variableCount, 1u);
      EXPECT_EQ(form.shown[0].noteHTML, "<p><button data-id=\"x\">t</button></p>");
      EXPECT_EQ(form.shown[0].deleteCount, 2);
    }
  }
  EXPECT_EQ(pastes(), 0);
}

TEST_F(CopyFlowTest, RenderingsThatAreNoTextStopTheFlowAndLeaveNothingBehind) {
  // HTML fine, plain text not a text: nothing pasted...
  matched(note("a"), 1);
  renderer.answerNext(Json{{"html", "<p>A</p>"}, {"text", 42}});
  // ...and the next note is pasted with its own two texts, not A's HTML.
  matched(note("b"), 1);
  renderer.answerNext(Json{{"html", Json::object()}, {"text", "B"}});
  matched(note("d"), 1);
  renderer.answerNext(Json("<p>D</p>"));
  EXPECT_EQ(pastes(), 0);
  matched(note("c"), 1);
  renderer.answerNext(rendering("<p>C</p>", "C"));
  EXPECT_THAT(pasted(), ElementsAre(std::pair{kBOM + "<p>C</p>", std::string("C")}));
  // Nothing was kept of the broken renderings.
  matched(note("a"), 1);
  EXPECT_EQ(renderer.calls.size(), 5u);

  // A form whose HTML is no text is not shown; a failed evaluation ends it too.
  renderer.answerNext();
  matched(note("v", {"toggle"}), 1);
  renderer.answerNext(Json{{"text", "v"}});
  matched(note("w", {"toggle"}), 1);
  renderer.failNext();
  EXPECT_THAT(form.shown, IsEmpty());
  EXPECT_FALSE(renderer.answerNext());
}

TEST_F(CopyFlowTest, TheDeleteCountIsTheOneRecordedAtTheMatch) {
  matched(note("n1"), 4);
  // Keys typed and a shortcut used before the rendering arrives.
  watcher.typedBuffer = "xy";
  watcher.pendingDeleteCount = 0;
  renderer.answerNext(rendering("<b>x</b>", "x"));
  EXPECT_EQ(deletes(), 4);
}

TEST_F(CopyFlowTest, MatchesWhileThePageLoadsWaitForItAndRunInOrder) {
  renderer.loaded = false;
  matched(note("early"), 5);
  matched(note("late"), 2);
  EXPECT_THAT(renderer.calls, IsEmpty());

  renderer.finishLoading();
  EXPECT_THAT(renderer.kinds(), ElementsAre(R"(render:{"type":"doc","note":"early"})"));
  renderNext("E");
  EXPECT_EQ(deletes(), 5);
  renderNext("L");
  EXPECT_EQ(deletes(), 7);
  EXPECT_THAT(pasted(), ElementsAre(std::pair{kBOM + "<p>E</p>", std::string("E")},
                                    std::pair{kBOM + "<p>L</p>", std::string("L")}));
  EXPECT_FALSE(renderer.answerNext());
}

// The page and the two texts serve one expansion at a time: a match while
// another renders waits, so neither pastes the other's texts.
TEST_F(CopyFlowTest, OverlappingExpansionsEachPasteTheirOwnNoteInMatchOrder) {
  matched(note("first"), 1);
  matched(note("second"), 2);
  matched(note("form", {"toggle"}), 3);
  EXPECT_EQ(renderer.calls.size(), 1u);
  renderNext("1");
  EXPECT_THAT(renderer.kinds().back(), R"(render:{"type":"doc","note":"second"})");
  renderNext("2");
  EXPECT_THAT(pasted(), ElementsAre(std::pair{kBOM + "<p>1</p>", std::string("1")},
                                    std::pair{kBOM + "<p>2</p>", std::string("2")}));
  EXPECT_EQ(deletes(), 3);

  // The form's expansion ends when the form is shown: the next one runs.
  matched(note("after"), 4);
  ASSERT_TRUE(renderer.answerNext(rendering("<p>f</p>", "f")));
  ASSERT_EQ(form.shown.size(), 1u);
  EXPECT_EQ(form.shown[0].deleteCount, 3);
  renderNext("A");
  EXPECT_EQ(deletes(), 7);
}

TEST_F(CopyFlowTest, AFailedOrUnansweredStepGivesWayToTheNextExpansion) {
  matched(note("fails"), 1);
  matched(note("next"), 2);
  ASSERT_TRUE(renderer.failNext());
  renderNext("N");
  EXPECT_EQ(pastes(), 1);
  EXPECT_EQ(deletes(), 2);

  // A page that never answers: the expansion gives up, and an answer that
  // comes after that pastes nothing.
  matched(note("silent"), 1);
  matched(note("later"), 3);
  size_t silent = renderer.calls.size() - 1;
  renderer.calls[silent].answered = true;
  queue.advance(CopyFlow::kStepTimeout + 0.1);
  renderNext("L");
  EXPECT_EQ(pastes(), 2);
  EXPECT_EQ(deletes(), 5);
  renderer.calls[silent].completion(std::nullopt);
  EXPECT_EQ(renderer.calls.size(), silent + 2) << "the late answer asked for renders";
  EXPECT_EQ(pastes(), 2);
}

TEST_F(CopyFlowTest, BoundStreamsExpandEveryPublishedNoteAndForwardConfirmations) {
  std::vector<bool> loginStates;
  flow.bindStreams([&](bool state) { loginStates.push_back(state); });
  queue.runPending();
  EXPECT_EQ(loginStates.size(), 1u);
  EXPECT_THAT(renderer.calls, IsEmpty());  // no note at start-up

  NoteV3 n = note("same");
  GlobalVariables::noteToCopy().publish(n);
  GlobalVariables::noteToCopy().publish(n);
  queue.runPending();
  renderNext("S");
  EXPECT_EQ(pastes(), 2);
  EXPECT_EQ(renderer.calls.size(), 1u);
  // Signing in or out forgets what was rendered: it may be another user's.
  const bool loggedIn = GlobalVariables::isLoggedIn().value();
  GlobalVariables::isLoggedIn().publish(!loggedIn);
  queue.runPending();
  GlobalVariables::noteToCopy().publish(n);
  queue.runPending();
  EXPECT_EQ(renderer.calls.size(), 2u);
  renderNext("S");
  EXPECT_EQ(pastes(), 3);
  GlobalVariables::isLoggedIn().publish(loggedIn);
  queue.runPending();

  ASSERT_EQ(form.handlers.size(), 1u);
  form.handlers[0]({n, "<p>h</p>", "h"});
  ASSERT_EQ(form.finished.size(), 1u);
  EXPECT_EQ(form.finished[0].html, "<p>h</p>");
  GlobalVariables::noteToCopy().publish(std::nullopt);
}

}  // namespace
}  // namespace pv
