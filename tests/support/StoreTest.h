#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/memory/ManualClock.h"
#include "platform/memory/MemoryKeychain.h"

namespace pv::test {

// A test against the real database file of this test process, emptied
// before each test, with an in-memory keychain and a manual clock installed.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Signs the in-memory keychain in as the user.
  void signIn(const std::string& uid);

  MemoryKeychain keychain;
  ManualClock clock;
};

// Removes every row of every table.
void emptyDatabase();

// Stores an empty note and the user's abbreviation of it.
void storeAbbreviation(const std::string& text, const std::string& noteID,
                       const std::string& userID = "user-1");

}  // namespace pv::test
