#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/WidgetApplication.h"
#include "platform/Services.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/memory/MemoryAccessibility.h"
#include "platform/memory/MemoryLoginItems.h"
#include "support/StoreTest.h"

namespace pv::test {

// A delegate in this process on the session's display needs these services;
// they are installed for one test and taken away after it. A test whose
// set-up was skipped (no display) returns from its own SetUp at once.
template <typename WorkspaceType>
class DisplayServicesTest : public StoreTest {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY")) ensureDisplayApplication();
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-session)";
    StoreTest::SetUp();
    queue = std::make_unique<QtMainQueue>();
    services::setMainQueue(queue.get());
    services::setAccessibility(&accessibility);
    services::setWorkspace(&workspace);
    services::setLoginItems(&loginItems);
  }
  void TearDown() override {
    services::setLoginItems(nullptr);
    services::setWorkspace(nullptr);
    services::setAccessibility(nullptr);
    services::setMainQueue(nullptr);
    queue.reset();
    StoreTest::TearDown();
  }

  std::unique_ptr<QtMainQueue> queue;
  MemoryAccessibility accessibility;
  WorkspaceType workspace;
  MemoryLoginItems loginItems;
};

}  // namespace pv::test
