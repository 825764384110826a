// A Qt rich-text editor for the end-to-end tests to paste into. Reports its
// content (HTML, plain text, the bold text, list items, images) on stdout.
#include <QApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextList>

#include "TargetReport.h"

using pv::e2e::TargetReport;

namespace {

// Walks every block of the document and every fragment within it. A block inside a list counts as
// one list item. An image fragment adds its name, cut to 64 characters. Text at DemiBold weight or
// heavier is appended to `bold`. The keys match the ones the web target reports, so the tests read
// both targets alike.
QJsonObject contentOf(QTextEdit& editor) {
  QTextDocument* document = editor.document();
  QString bold;
  QJsonArray images;
  int listItems = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (block.textList()) ++listItems;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      QTextFragment fragment = it.fragment();
      QTextCharFormat format = fragment.charFormat();
      if (format.isImageFormat()) {
        QTextImageFormat image = format.toImageFormat();
        // Only the start of the name is kept; it is enough to tell a data:image/png source, and a
        // data URL can be large.
        images.append(QJsonObject{{"src", image.name().left(64)}});
      } else if (format.fontWeight() >= QFont::DemiBold) {
        bold += fragment.text();
      }
    }
  }
  return {{"html", editor.toHtml()},
          {"text", editor.toPlainText()},
          {"bold", bold},
          {"listItems", listItems},
          {"images", images}};
}

// Key releases as the window receives them, for the latency figure.
class KeyReleases : public QObject {
 public:
  explicit KeyReleases(TargetReport& report) : report_(report) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Auto-repeated releases are skipped, so a held key reports one keyup.
      if (!key->isAutoRepeat()) report_.emitEvent("keyup", {{"text", key->text()}});
    }
    // Returns the base class's answer, so the editor still receives every event.
    return QObject::eventFilter(object, event);
  }

 private:
  TargetReport& report_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTextEdit editor;
  editor.setAcceptRichText(true);
  editor.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : "pv-e2e-qt-target");
  // Clearing is synchronous here: the editor is emptied, then `done` reports the change and
  // "cleared".
  TargetReport report([&] { return contentOf(editor); },
                      [&](std::function<void()> done) {
                        editor.clear();
                        done();
                      });
  KeyReleases releases(report);
  editor.installEventFilter(&releases);
  // Every text change is offered to the report, which emits only when the content differs from the
  // last one sent.
  QObject::connect(&editor, &QTextEdit::textChanged, [&] { report.contentMayHaveChanged(); });
  editor.resize(640, 400);
  editor.move(40, 120);
  editor.show();
  editor.activateWindow();
  editor.setFocus();
  // The window id lets the harness find and focus this X window.
  report.emitEvent("ready", {{"window", QString::number(editor.winId())}});
  return app.exec();
}
