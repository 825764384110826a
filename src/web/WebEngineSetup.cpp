#include "web/WebEngineSetup.h"

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QWebEngineProfile>

namespace pv {

void prepareWebEngine() {
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // The program's pages (editor, form, realtime client) share one renderer
  // process: each of its own would cost about 25 MB for three hidden pages.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--renderer-process-limit")) flags += " --renderer-process-limit=1";
  // The pages are never shown, which Chromium takes for background tabs: it
  // would lower their renderer's priority (nice 5), and on a busy machine a
  // note's render or a realtime change would then wait many times longer
  // than its work.
  if (!flags.contains("--disable-renderer-backgrounding"))
    flags += " --disable-renderer-backgrounding";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Its start-up report of the GL set-up would open every run's output;
  // QT_LOGGING_RULES still turns it back on.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

QWebEngineProfile* sharedWebProfile() {
  // Parented to the application so that it goes after the pages, which
  // Qt wants gone before their profile.
  static QWebEngineProfile* profile = new QWebEngineProfile(QCoreApplication::instance());
  return profile;
}

}  // namespace pv
