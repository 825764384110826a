#include "support/StoreTest.h"

#include "model/signin/AuthManager.h"
#include "model/store/Database.h"
#include "model/store/Schema.h"
#include "platform/Services.h"

namespace pv::test {

void emptyDatabase() {
  auto& db = sharedRealm();
  db.write([&] {
    for (const auto& table : databaseSchema()) db.sql().exec("DELETE FROM " + table.name);
  });
}

void StoreTest::SetUp() {
  services::setKeychain(&keychain);
  services::setClock(&clock);
  emptyDatabase();
}

void StoreTest::TearDown() {
  services::setKeychain(nullptr);
  services::setClock(nullptr);
}

void StoreTest::signIn(const std::string& uid) { keychain.items[AuthManager::kUID] = uid; }

}  // namespace pv::test
