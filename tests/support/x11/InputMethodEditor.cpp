// A text editor for the input-method tests: prints its whole text after
// every change, one line, so that the test can read what the target shows.
#include <QApplication>
#include <QTextEdit>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTextEdit edit;
  edit.setWindowTitle(QStringLiteral("pv-input-method-editor"));
  edit.resize(400, 200);
  QObject::connect(&edit, &QTextEdit::textChanged, [&] {
    std::printf("TEXT[%s]\n", edit.toPlainText().toUtf8().constData());
    std::fflush(stdout);
  });
  edit.show();
  return app.exec();
}
