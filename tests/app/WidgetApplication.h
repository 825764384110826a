#pragma once

#include <QApplication>
#include <cstdlib>

#include "support/qt/ApplicationEnd.h"
#include "web/WebEngineSetup.h"

namespace pv::test {

// The process's widget application. These tests open no window on the
// shared display: they draw offscreen, where there is no tray either.
inline QApplication& ensureWidgetApplication() {
  static int argc = 1;
  static char name[] = "pravik-app-tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

// The widget application on the test session's X display, for the tests
// of the tray and of real windows. The real delegate opens its web pages in
// it, so it is set up and ended as the program's is.
inline QApplication& ensureDisplayApplication() {
  static int argc = 1;
  static char name[] = "pravik-app-x11-tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    prepareWebEngine();
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    endApplicationAfterTests();
  }
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace pv::test
