// A Chromium rich-text editor for the end-to-end tests to paste into: a
// contenteditable page in QtWebEngine. Reports its content on stdout.
#include <QApplication>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>

#include "TargetReport.h"

using pv::e2e::TargetReport;

namespace {

// The policy allows only data: images, inline styles and inline scripts, so pasted content cannot
// fetch anything from elsewhere.
const char* kPage = R"(<!doctype html><html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:;
  style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<style>#editor{min-height:300px;outline:none;font:16px sans-serif}</style></head>
<body><div id="editor" contenteditable="true"></div></body></html>)";

// The page's state as the Qt target reports its own.
const char* kContent = R"((() => {
  const editor = document.getElementById('editor');
  if (!editor) return '{}';
  let bold = '';
  const walker = document.createTreeWalker(editor, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const weight = getComputedStyle(node.parentElement).fontWeight;
    if (Number(weight) >= 600) bold += node.data;
  }
  const images = [...editor.querySelectorAll('img')].map((img) => ({
    src: (img.getAttribute('src') || '').slice(0, 64), style: img.getAttribute('style') || ''}));
  // A typed trailing space shows as U+00A0 until more follows; it is a space.
  return JSON.stringify({html: editor.innerHTML, text: editor.innerText.replace(/\u00a0/g, ' '), bold,
    listItems: editor.querySelectorAll('li').length, images});
})())";

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps any QTWEBENGINE_DISABLE_SANDBOX value already in the environment.
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QApplication app(argc, argv);
  QWebEngineView view;
  view.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : "pv-e2e-web-target");
  // Holds the page's last answer. The report's content function returns this value without asking
  // the page, because runJavaScript answers only asynchronously.
  QJsonObject content;
  TargetReport report([&] { return content; },
                      [&](std::function<void()> done) {
                        // Answers with the emptied content, not the last polled one.
                        view.page()->runJavaScript(
                            QString("document.getElementById('editor').innerHTML = '';") + kContent,
                            [&content, done](const QVariant& value) {
                              // A result that is not a JSON object string becomes an empty object.
                              content = QJsonDocument::fromJson(value.toString().toUtf8()).object();
                              done();
                            });
                      });
  // The page cannot call out without a channel; asking it often is enough.
  QTimer poll;
  // A 15 ms interval, so a change is reported within about one interval plus the script's round
  // trip.
  poll.setInterval(15);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Each answer is compared with the last one reported, so only a real change emits "changed".
    view.page()->runJavaScript(kContent, [&](const QVariant& value) {
      content = QJsonDocument::fromJson(value.toString().toUtf8()).object();
      report.contentMayHaveChanged();
    });
  });
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
    if (!ok) {
      report.emitEvent("failed");
      return;
    }
    // The editor takes the focus, so typed keys and pastes go into it.
    view.page()->runJavaScript("document.getElementById('editor').focus()");
    // Polling starts only after the load, because before it kContent finds no editor and returns
    // an empty object.
    poll.start();
    report.emitEvent("ready", {{"window", QString::number(view.winId())}});
  });
  view.resize(640, 400);
  view.move(40, 120);
  view.show();
  view.activateWindow();
  // Loading the page starts the loadFinished handler above, which announces "ready".
  view.setHtml(QString::fromUtf8(kPage));
  return app.exec();
}
