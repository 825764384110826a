#pragma once

#include <optional>
#include <string>

namespace pv::test {

// Real Korean input methods on the test display and session bus, and a Qt
// text editor typing through one of them. Whatever it starts ends with it,
// so that no other test meets an input method.
class InputMethodSession {
 public:
  InputMethodSession();
  ~InputMethodSession();
  InputMethodSession(const InputMethodSession&) = delete;
  InputMethodSession& operator=(const InputMethodSession&) = delete;

  // fcitx5 with the "us" keyboard and Hangul in its group; true once its
  // controller answers.
  bool startFcitx();
  void stopFcitx();
  // Hangul on or off in the focused input context; true once fcitx5 says
  // its input method is active (or inactive) there.
  bool switchFcitx(bool hangul);
  // ibus-daemon with its own bus; true once it takes engine changes.
  bool startIBus();
  void stopIBus();

  // The editor, with the input-method module given ("fcitx", "ibus"),
  // focused; true once it is.
  bool startEditor(const std::string& module);
  void focusEditor();
  // The editor's text at its last change, preedit excluded.
  std::string editorText() const;

  // A shell command; true on exit 0.
  bool run(const std::string& command) const;

 private:
  void stop(int& pid);
  // What fcitx5's controller says of the focused input context: 0 none,
  // 1 inactive, 2 active; nothing when it does not answer.
  std::optional<int> fcitxState(const std::string& destination) const;

  std::string dir_;
  int fcitx_ = 0;
  int ibus_ = 0;
  int editor_ = 0;
};

}  // namespace pv::test
