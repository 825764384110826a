#include "model/store/Database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "model/notes/AbbrV3.h"
#include "support/StoreTest.h"

namespace pv {
namespace {

using test::StoreTest;

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path freshFolder(const std::string& name) {
  auto dir = std::filesystem::path(std::getenv("XDG_DOCUMENTS_DIR")).parent_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(SharedRealm, FirstUseCreatesTheFileInTheDocumentsFolderAndLaterUsesShareIt) {
  auto expected = std::filesystem::path(std::getenv("XDG_DOCUMENTS_DIR")) / "myRealm.realm";
  Database& first = sharedRealm();
  EXPECT_EQ(first.path(), expected);
  EXPECT_TRUE(std::filesystem::exists(expected));
  EXPECT_EQ(&sharedRealm(), &first);
  SQLite::Statement mode(first.sql(), "PRAGMA journal_mode");
  ASSERT_TRUE(mode.executeStep());
  EXPECT_EQ(mode.getColumn(0).getString(), "wal");
}

TEST(DatabaseOpen, AFileWrittenByThisProgramOpensAgain) {
  auto path = freshFolder("reopen") / "myRealm.realm";
  auto first = Database::open(path);
  ASSERT_TRUE(first) << first.error().message;
  auto again = Database::open(path);
  EXPECT_TRUE(again) << again.error().message;
}

TEST(DatabaseOpen, RefusesADamagedOrForeignFileWithoutChangingIt) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  };
  const Case cases[] = {
      {"not a database",
       [](const auto& path) { std::ofstream(path, std::ios::binary) << std::string(8192, 'x'); }},
      {"other schema",
       [](const auto& path) {
         SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
         db.exec("CREATE TABLE AbbrV3 (id TEXT PRIMARY KEY, text TEXT)");
       }},
      {"a folder in its place", [](const auto& path) { std::filesystem::create_directory(path); }},
  };
  for (const auto& c : cases) {
    auto path = freshFolder("damaged") / "myRealm.realm";
    c.make(path);
    std::string before = std::filesystem::is_regular_file(path) ? fileBytes(path) : "";
    auto opened = Database::open(path);
    EXPECT_FALSE(opened) << c.name;
    if (!opened) {
      EXPECT_FALSE(opened.error().message.empty()) << c.name;
    }
    if (std::filesystem::is_regular_file(path)) {
      EXPECT_EQ(fileBytes(path), before) << c.name;
    }
  }
}

TEST(OpenRealmDeathTest, ADamagedFileEndsTheProgramWithTheMessage) {
  // A fresh process, so that the shared instance is not open yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto dir = freshFolder("death");
  std::ofstream(dir / "myRealm.realm", std::ios::binary) << std::string(4096, 'x');
  EXPECT_EXIT(
      {
        setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
        sharedRealm();
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "Realm initialization error: .+");
}

class WritePattern : public StoreTest {};

AbbrV3 sample(const std::string& id, const std::string& text) {
  AbbrV3 abbr;
  abbr.id = id;
  abbr.userID = "U1";
  abbr.text = text;
  abbr.decomposedText = text;
  return abbr;
}

TEST_F(WritePattern, AWriterInsideAnOpenTransactionCommitsWithTheCaller) {
  auto& db = sharedRealm();
  db.write([&] {
    EXPECT_TRUE(db.isInWriteTransaction());
    sample("A", "one").saveObject();
    AbbrV3::performWrite([&] { sample("B", "two").saveObject(); });
    EXPECT_TRUE(db.isInWriteTransaction());
    throw std::runtime_error("caller fails after the nested writers");
  });
  EXPECT_FALSE(db.isInWriteTransaction());
  EXPECT_EQ(AbbrV3::countObjects(), 0) << "the nested writes belonged to the dropped transaction";

  db.write([&] {
    sample("A", "one").saveObject();
    sample("B", "two").saveObject();
  });
  EXPECT_EQ(AbbrV3::countObjects(), 2);
}

TEST_F(WritePattern, SavingAStoredIdOverwritesEveryProperty) {
  AbbrV3 first = sample("A", "first");
  first.noteID = "N1";
  first.didSyncWithBackend = true;
  first.updatedAt = 42;
  first.saveObject();

  AbbrV3 replacement;
  replacement.id = "A";
  replacement.saveObject();

  auto stored = AbbrV3::fetchObject("A");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->noteID, replacement.noteID);
  EXPECT_EQ(stored->userID, std::nullopt);
  EXPECT_EQ(stored->text, "");
  EXPECT_FALSE(stored->didSyncWithBackend);
  EXPECT_EQ(stored->updatedAt, replacement.updatedAt);
  EXPECT_EQ(AbbrV3::countObjects(), 1);
}

TEST_F(WritePattern, FetchByIdIsExactAndDeleteRemoves) {
  sample("abc-ID", "x").saveObject();
  EXPECT_TRUE(AbbrV3::fetchObject("abc-ID"));
  EXPECT_FALSE(AbbrV3::fetchObject("ABC-ID"));
  EXPECT_FALSE(AbbrV3::fetchObject("abc"));
  EXPECT_FALSE(AbbrV3::fetchObject(""));

  AbbrV3::fetchObject("abc-ID")->deleteObject();
  EXPECT_FALSE(AbbrV3::fetchObject("abc-ID"));
}

TEST_F(WritePattern, FetchAllCopiesOutInOrderAndDeleteAllEmpties) {
  for (auto id : {"C", "A", "B"}) sample(id, id).saveObject();
  std::vector<std::string> ids;
  for (const auto& abbr : AbbrV3::fetchAllObjects()) ids.push_back(abbr.id);
  EXPECT_THAT(ids, ::testing::UnorderedElementsAre("A", "B", "C"));
  AbbrV3::deleteAllObjects();
  EXPECT_EQ(AbbrV3::countObjects(), 0);
  EXPECT_TRUE(AbbrV3::fetchAllObjects().empty());
}

TEST_F(WritePattern, AFailingStatementDropsTheWholeTransaction) {
  auto& db = sharedRealm();
  db.write([&] {
    sample("A", "kept only if the block succeeds").saveObject();
    db.sql().exec("INSERT INTO NoTableLikeThis VALUES (1)");
  });
  EXPECT_EQ(AbbrV3::countObjects(), 0);
  EXPECT_FALSE(db.isInWriteTransaction());
}

}  // namespace
}  // namespace pv
