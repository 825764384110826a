/*
 * Makes the process's one QApplication on first call, after preparing QtWebEngine, and aborts if
 * any application object already exists; argc and argv stay static because QApplication keeps
 * references to them.
 */
#include "support/web/WebApplication.h"

#include <cstdlib>

#include "support/qt/ApplicationEnd.h"
#include "web/WebEngineSetup.h"

namespace pv::test {

QApplication& ensureWebApplication() {
  static QApplication* app = [] {
    if (QCoreApplication::instance()) std::abort();  // too late for QtWebEngine's settings
    prepareWebEngine();
    static int argc = 1;
    static char name[] = "pravik-web-tests";
    static char* argv[] = {name, nullptr};
    auto* made = new QApplication(argc, argv);
    endApplicationAfterTests();
    return made;
  }();
  return *app;
}

}  // namespace pv::test
