#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

#include "support/StoreTest.h"
#include "support/backend/EventLoop.h"
#include "support/backend/FakeBackend.h"

namespace pv::test {

// A signed-in user with an access token, a fake backend on loopback, and a
// check that the token shows up in no console line of the test.
class NetworkTest : public StoreTest {
 protected:
  static constexpr const char* kToken = "tok-3f9a-SECRET-77c1";

  void SetUp() override {
    StoreTest::SetUp();
    ensureApplication();
    backend = std::make_unique<FakeBackend>();
    keychain.items["uid"] = "user-1";
    keychain.items["accessToken"] = kToken;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
  }

  void TearDown() override {
    backend.reset();
    std::string out = capturedOut + ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find(kToken), std::string::npos) << out;
    EXPECT_EQ(err.find(kToken), std::string::npos) << err;
    std::cout << out.substr(capturedOut.size());
    std::cerr << err;
    StoreTest::TearDown();
  }

  // What the test printed so far; capturing goes on.
  std::string printedSoFar() {
    std::string out = ::testing::internal::GetCapturedStdout();
    capturedOut += out;
    ::testing::internal::CaptureStdout();
    return capturedOut;
  }

  std::unique_ptr<FakeBackend> backend;
  std::string capturedOut;
};

}  // namespace pv::test
