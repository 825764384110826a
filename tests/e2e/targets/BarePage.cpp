// The smallest program with a QtWebEngine page: one window showing an empty
// page, nothing else, or with PV_BARE_PAGE_HIDDEN set the page alone, never
// shown, as the program keeps its own. What any use of the web engine
// costs, as the memory figure's measure.
#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>

#include "TargetReport.h"

using pv::e2e::TargetReport;

int main(int argc, char** argv) {
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QApplication app(argc, argv);
  const bool hidden = std::getenv("PV_BARE_PAGE_HIDDEN") != nullptr;
  QWebEnginePage page;
  QWebEngineView view;
  if (!hidden) view.setPage(&page);
  view.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : "pv-e2e-bare-page");
  TargetReport report([] { return QJsonObject(); }, [](std::function<void()> done) { done(); });
  QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) {
    if (!ok) {
      report.emitEvent("failed");
      return;
    }
    // A page never shown has no window: 0 stands for it.
    report.emitEvent("ready", {{"window", hidden ? "0" : QString::number(view.winId())}});
  });
  if (!hidden) {
    view.resize(640, 400);
    view.show();
  }
  page.setHtml("<!doctype html><html><body></body></html>");
  int status = app.exec();
  view.setPage(nullptr);
  return status;
}
