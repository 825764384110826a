/*
 * Tests a JSON-backed key-value store by writing through one DefaultsStore, or writing raw bytes
 * straight to its file, and then opening a fresh DefaultsStore on the same path to see what
 * actually reached the disk. Each test works in its own temporary folder, which is emptied before
 * and after the test. Together the cases cover keeping value types across a reopen, recovering
 * from damaged files, dropping malformed entries, leaving behind only the finished file with
 * owner-only permissions, refusing very deep nesting, clearing stale temporary files, reporting
 * failed writes, and running with no file at all.
 */
#include "model/defaults/DefaultsStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>

#include "support/FileSizeLimit.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

class DefaultsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and separate tests from sharing a
    // folder; remove_all clears anything a crashed earlier run left behind.
    folder = fs::temp_directory_path() /
             ("defaults-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    file = folder / "defaults.json";
  }
  void TearDown() override { fs::remove_all(folder); }

  // SetUp removes the folder, so writeRaw must create it again; binary mode keeps NUL and 0xFF
  // bytes exactly as given.
  void writeRaw(const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream(file, std::ios::binary) << bytes;
  }
  std::string readRaw() {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder;
  fs::path file;
};

TEST_F(DefaultsStoreTest, ValuesKeepTheirTypesAcrossARestart) {
  // The test checks each value's JSON type as well as its value, so 2.0 has to come back as a
  // float and not as the integer 2.
  const std::pair<const char*, Json> values[] = {
      {"integer", 3},
      {"negative", -7},
      {"largest", std::numeric_limits<int64_t>::max()},
      {"double", 1.5},
      {"wholeDouble", 2.0},
      {"text", "3"},
      {"flag", false},
      {"bytes", Json::binary({0x00, 0xFF, 0x7B})},
      {"empty bytes", Json::binary({})},
      {"infinite", std::numeric_limits<double>::infinity()},
      {"list", Json::array({1, 1.5, "x", Json::binary({1})})},
      // Members named like the file's own wrappers stay ordinary members.
      {"dictionary", Json{{"dict", 1}, {"data", "00"}, {"nested", Json{{"a", 2.5}}}}},
      {"emptyDictionary", Json::object()},
  };
  {
    DefaultsStore store(file);
    for (const auto& [key, value] : values) store.set(key, value);
    // NaN is left out of the table because NaN never compares equal to itself; it is checked with
    // isnan after the reopen.
    store.set("nan", std::nan(""));
  }
  DefaultsStore reopened(file);
  for (const auto& [key, value] : values) {
    auto read = reopened.object(key);
    ASSERT_TRUE(read) << key;
    EXPECT_EQ(read->type(), value.type()) << key;
    EXPECT_EQ(*read, value) << key;
    if (value.is_array()) {
      // Element 1 of "list" is 1.5, so this checks that a float nested inside an array also keeps
      // its float type.
      EXPECT_EQ((*read)[1].type(), Json::value_t::number_float);
    }
  }
  ASSERT_TRUE(reopened.object("nan"));
  EXPECT_TRUE(std::isnan(reopened.object("nan")->get<double>()));

  reopened.remove("integer");
  // A fresh store on the file no longer has the key, so remove reached the disk and did not only
  // change memory.
  EXPECT_FALSE(DefaultsStore(file).object("integer"));
}

TEST_F(DefaultsStoreTest, ABadFileReadsAsMissingAndTheNextWriteReplacesIt) {
  // None of these is a JSON object: a truncated object, plain text, an empty file, bytes with a
  // NUL and 0xFF, an array, and a string. The explicit length 4 keeps the leading NUL from ending
  // the literal.
  const std::string files[] = {
      R"({"kept": 1, "lost": 2)",  // truncated
      "not json at all",          "", std::string("\x00\xFF\xFE{", 4), R"([1, 2])", R"("text")",
  };
  for (const auto& bytes : files) {
    writeRaw(bytes);
    DefaultsStore store(file);
    EXPECT_FALSE(store.object("kept")) << bytes;
    store.set("fresh", 5);
    // Parsing without exceptions makes a broken file fail the comparison instead of throwing out
    // of the test.
    auto parsed = Json::parse(readRaw(), nullptr, false);
    // The file holds only the new key, so the bad contents are replaced as a whole rather than
    // merged.
    EXPECT_EQ(parsed, (Json{{"fresh", 5}})) << bytes;
    EXPECT_EQ(DefaultsStore(file).object("fresh"), Json(5));
  }
}

TEST_F(DefaultsStoreTest, EntriesOfUnknownFormsAreDroppedAndTheRestKept) {
  writeRaw(R"({"good": 1.5, "odd": {"weird": 1}, "twoTags": {"dict": {}, "data": ""},
              "badHex": {"data": "zz"}, "oddLength": {"data": "abc"},
              "badDeep": [1, {"dict": {"x": {"what": 0}}}], "null": null,
              "huge": 18446744073709551615})");
  DefaultsStore store(file);
  EXPECT_EQ(store.object("good"), Json(1.5));
  // "null" is not in this list, so the test makes no claim about how a stored null reads back.
  for (const char* key : {"odd", "twoTags", "badHex", "oddLength", "badDeep", "huge"}) {
    EXPECT_FALSE(store.object(key)) << key;
  }
  store.set("other", true);
  DefaultsStore reopened(file);
  // The write rewrites the file with only the kept entries: "good" survives the reopen and "odd"
  // stays gone.
  EXPECT_EQ(reopened.object("good"), Json(1.5));
  EXPECT_FALSE(reopened.object("odd"));
}

TEST_F(DefaultsStoreTest, WritesLeaveOnlyTheFinishedFilePrivateToTheUser) {
  DefaultsStore store(file);
  for (int i = 0; i < 5; ++i) store.set("n", i);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  // After five writes no temporary file is left in the folder, only the target file.
  EXPECT_EQ(names, std::vector<std::string>{"defaults.json"});
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits; 0600 means the owner can read and write and
  // nobody else can.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(DefaultsStore(file).object("n"), Json(4));
}

// Nesting past any value the program keeps is refused without recursion: an
// entry of the file reads as missing, the others stay, and the next write
// keeps them; a value is not taken.
TEST_F(DefaultsStoreTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  const int levels = 20000;
  auto nested = [&](const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += inner;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
  };
  // The first file nests bare arrays. The second nests the store's own "dict" wrapper, so each
  // level adds two objects and the reader has to refuse it by depth, not by form.
  const std::string files[] = {
      R"({"kept": 1, "deep": )" + nested("[", "", "]") + "}",
      R"({"kept": 1, "deep": )" + nested(R"({"dict": {"a": )", "1", "}}") + "}",
  };
  for (const auto& bytes : files) {
    writeRaw(bytes);
    DefaultsStore store(file);
    EXPECT_EQ(store.object("kept"), Json(1));
    EXPECT_FALSE(store.object("deep"));
    store.set("fresh", 5);
    // After the next write the file holds only "kept" and "fresh", so the entry that was too deep
    // is gone from disk.
    EXPECT_EQ(Json::parse(readRaw(), nullptr, false), (Json{{"kept", 1}, {"fresh", 5}}));
  }

  Json deep = Json::array();
  // The value is built one level at a time, so making it uses no recursion; set must then return
  // false and store nothing.
  for (int i = 0; i < levels; ++i) deep = Json::array({std::move(deep)});
  DefaultsStore store(file);
  EXPECT_FALSE(store.set("deep", std::move(deep)));
  EXPECT_FALSE(store.object("deep"));
  EXPECT_EQ(DefaultsStore(file).object("fresh"), Json(5));

  // Depths a user's values have stay as they are.
  Json shallow = 1;
  // Forty levels, each with a sibling list, stands for a depth real values reach, and it must
  // round-trip unchanged.
  for (int i = 0; i < 40; ++i) shallow = Json{{"level", std::move(shallow)}, {"list", {i}}};
  store.set("shallow", shallow);
  EXPECT_EQ(DefaultsStore(file).object("shallow"), shallow);
}

// A write that died before its rename leaves its temporary file; the next
// open clears it once it is old enough that no write can still be using it.
TEST_F(DefaultsStoreTest, OpeningClearsTemporaryFilesOfDeadWrites) {
  writeRaw(R"({"kept": 1})");
  auto make = [&](const std::string& name, bool old) {
    std::ofstream(folder / name) << "{";
    if (old)
      fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
  };
  // Going by the expected set, only old files named "defaults.json.tmp-" plus exactly six
  // characters are removed: "fresh1" is too new, "toolong" has seven characters, and the backup
  // and the other store's file do not match the name.
  make("defaults.json.tmp-a1B2c3", true);
  make("defaults.json.tmp-ZZZZZZ", true);
  make("defaults.json.tmp-fresh1", false);  // a write in progress
  make("defaults.json.backup", true);       // not a name this store writes
  make("defaults.json.tmp-toolong", true);
  make("other.json.tmp-a1B2c3", true);  // another store's
  DefaultsStore store(file);
  EXPECT_EQ(store.object("kept"), Json(1));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"defaults.json", "defaults.json.tmp-fresh1",
                                          "defaults.json.backup", "defaults.json.tmp-toolong",
                                          "other.json.tmp-a1B2c3"}));
}

// A write the disk refuses is reported; the file stays as it was, and the
// value read back is the one given until a later write lands it.
TEST_F(DefaultsStoreTest, AWriteTheDiskRefusesIsReportedAndTheFileKept) {
  DefaultsStore store(file);
  ASSERT_TRUE(store.set("kept", 1));
  std::string before = readRaw();
  {
    // Within this scope both set and synchronize report false.
    test::FileSizeLimit full(4);
    EXPECT_FALSE(store.set("didFinishOnboarding", true));
    EXPECT_FALSE(store.synchronize());
  }
  EXPECT_EQ(readRaw(), before);
  // The value from the failed write is still held in memory and reads back even though the file
  // was not changed.
  EXPECT_EQ(store.object("didFinishOnboarding"), Json(true));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  EXPECT_EQ(names, std::set<std::string>{"defaults.json"}) << "no temporary file is left";

  // Once the limit is gone, synchronize writes out the pending value, and a fresh store then sees
  // it.
  EXPECT_TRUE(store.synchronize());
  EXPECT_EQ(DefaultsStore(file).object("didFinishOnboarding"), Json(true));
}

TEST_F(DefaultsStoreTest, WithoutAPathValuesLiveInMemory) {
  // With no path, synchronize has nothing to write and still reports success.
  DefaultsStore store(std::nullopt);
  store.set("a", "b");
  EXPECT_EQ(store.object("a"), Json("b"));
  EXPECT_TRUE(store.synchronize());
}

}  // namespace
}  // namespace pv
