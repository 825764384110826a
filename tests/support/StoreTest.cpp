#include "support/StoreTest.h"

#include "model/notes/AbbrV3.h"
#include "model/notes/NoteV3.h"
#include "model/signin/AuthManager.h"
#include "model/store/Database.h"
#include "model/store/Schema.h"
#include "model/text/Hangul.h"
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

void storeAbbreviation(const std::string& text, const std::string& noteID,
                       const std::string& userID) {
  NoteV3 note;
  note.id = noteID;
  note.saveObject();
  AbbrV3 abbr;
  abbr.noteID = noteID;
  abbr.userID = userID;
  abbr.text = text;
  abbr.decomposedText = decomposeHangul(text);
  abbr.saveObject();
}

}  // namespace pv::test
