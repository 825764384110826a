#pragma once

#include <QProcess>
#include <memory>
#include <optional>
#include <string>

namespace pv::test {

// A clipboard manager from Debian running beside a test, in its own
// process, until destroyed. CopyQ reads every new clipboard at once and
// keeps a history; xfce4-clipman owns CLIPBOARD_MANAGER, so that a program
// that ends hands it its clipboard. Start one only in the tests that need
// it: it changes what every clipboard read sees.
class ClipboardManager {
 public:
  enum class Kind { copyq, clipman };

  explicit ClipboardManager(Kind kind);
  ~ClipboardManager();

  // It runs and watches the clipboard (for CopyQ: it has stored a probe).
  bool ready() const { return ready_; }
  // CopyQ: the newest item of its history as the type, or none.
  std::optional<std::string> newest(const std::string& type = "text/plain") const;

 private:
  // A CopyQ command against this test's session; its output, or none.
  std::optional<std::string> copyq(const QStringList& arguments) const;

  Kind kind_;
  std::unique_ptr<QProcess> process_;
  bool ready_ = false;
};

// The window owning the selection (such as "CLIPBOARD_MANAGER") now, or 0.
unsigned long selectionOwner(const std::string& selection);

}  // namespace pv::test
