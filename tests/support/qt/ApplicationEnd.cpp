#include "support/qt/ApplicationEnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

namespace pv::test {
namespace {

class ApplicationEnd final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    QTimer::singleShot(0, application, &QCoreApplication::quit);
    application->exec();
    delete application;
  }
};

}  // namespace

void endApplicationAfterTests() {
  static bool added = false;
  if (added) return;
  added = true;
  ::testing::UnitTest::GetInstance()->listeners().Append(new ApplicationEnd);
}

}  // namespace pv::test
