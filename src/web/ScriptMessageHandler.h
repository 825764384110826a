#pragma once

#include <memory>

#include "web/ScriptMessage.h"

namespace pv {

// Receives the messages a page posts to one handler name. A weak reference
// to it (weakReference) stays valid to ask whether it still exists.
class ScriptMessageHandler {
 public:
  virtual void didReceiveScriptMessage(const ScriptMessage& message) = 0;

  std::weak_ptr<ScriptMessageHandler*> weakReference() const { return self_; }

 protected:
  ScriptMessageHandler() = default;
  ScriptMessageHandler(const ScriptMessageHandler&) = delete;
  ScriptMessageHandler& operator=(const ScriptMessageHandler&) = delete;
  ~ScriptMessageHandler() = default;

 private:
  std::shared_ptr<ScriptMessageHandler*> self_ = std::make_shared<ScriptMessageHandler*>(this);
};

// Forwards messages to a delegate it holds weakly, so that what the page
// host keeps registered never keeps the delegate alive.
class WeakScriptMessageHandler : public ScriptMessageHandler {
 public:
  explicit WeakScriptMessageHandler(const ScriptMessageHandler& delegate)
      : delegate_(delegate.weakReference()) {}

  void didReceiveScriptMessage(const ScriptMessage& message) override {
    if (auto delegate = delegate_.lock()) (*delegate)->didReceiveScriptMessage(message);
  }

 private:
  std::weak_ptr<ScriptMessageHandler*> delegate_;
};

}  // namespace pv
