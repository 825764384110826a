#include "support/qt/GuiApplication.h"

#include <QGuiApplication>
#include <cstdlib>

namespace pv::test {

void GuiApplicationEnvironment::SetUp() {
  if (!std::getenv("DISPLAY") || QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "pravik-tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

}  // namespace pv::test
