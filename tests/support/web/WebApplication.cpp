#include "support/web/WebApplication.h"

#include <cstdlib>

#include "web/WebEngineSetup.h"

namespace pv::test {

QApplication& ensureWebApplication() {
  static QApplication* app = [] {
    if (QCoreApplication::instance()) std::abort();  // too late for QtWebEngine's settings
    prepareWebEngine();
    static int argc = 1;
    static char name[] = "pravik-web-tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace pv::test
