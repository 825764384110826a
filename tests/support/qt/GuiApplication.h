#pragma once

#include <gtest/gtest.h>

namespace pv::test {

// Makes the process's application object a QGuiApplication before any
// test suite makes a plain one, when there is a display: the clipboard
// needs it. Register it from a test file with AddGlobalTestEnvironment.
class GuiApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
};

}  // namespace pv::test
