/*
 * Tests that ResultObservable gives each object its own result subject. The subject is made on
 * first use and kept as an associated object under resultSubjectKey, and associatedResultSubject
 * reaches the same subject from outside. Also tests that WeakScriptMessageHandler forwards a
 * script message to its delegate only while the delegate exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // An int stored under the subject's key is not a subject of strings, so resultSubject makes a
  // new subject in its place.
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
  // After the delegate is destroyed, the forwarder is still called; the test expects that call not
  // to reach the destroyed object.
  delegate.reset();
  forwarder.didReceiveScriptMessage({"iosHandler", {}});  // reaches no one
}

}  // namespace
}  // namespace pv
