#include "web/WebEngineSetup.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QWebEngineProfile>

namespace pv {

void prepareWebEngine() {
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QWebEngineProfile* sharedWebProfile() {
  // Parented to the application so that it goes after the pages, which
  // Qt wants gone before their profile.
  static QWebEngineProfile* profile = new QWebEngineProfile(QCoreApplication::instance());
  return profile;
}

}  // namespace pv
