#pragma once

#include <QApplication>

namespace pv::test {

// The process's application object, made for QtWebEngine on first use and
// ended once the tests have run. Call it before anything else makes an
// application.
QApplication& ensureWebApplication();

}  // namespace pv::test
