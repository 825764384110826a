#include "web/WebEngineSetup.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QWebEngineProfile>

namespace pv {

void prepareWebEngine() {
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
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
