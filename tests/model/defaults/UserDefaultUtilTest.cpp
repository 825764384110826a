/*
 * Tests the key-based helper layer that sits on a standard store and an app-group store. It has
 * typed setters and getters keyed by an enum whose raw names become the stored keys, and each
 * getter returns none when the stored JSON value has a different type. Both stores last across
 * tests, so SetUp clears every key from both first. The cases cover exact key names,
 * integer-dictionary conversion, setters that report values they could not store, dates as
 * seconds, text arrays, codable values stored as JSON bytes, the form setAny picks, and JSON
 * arrays kept as text in the app group, with the error messages printed to stdout.
 */
#include "model/defaults/UserDefaultUtil.h"
#include "model/defaults/UserDefaultUtilCodable.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "support/FileSizeLimit.h"

namespace pv {
namespace {

using Key = UserDefaultUtil::Key;

// Profile has to_json and from_json so that it can go through setCodable, getCodable and setAny.
struct Profile {
  std::string name;
  int age = 0;
};
void to_json(Json& j, const Profile& p) { j = Json{{"name", p.name}, {"age", p.age}}; }
// at throws when a member is missing, which is why reading "{}" back as a Profile has to come out
// as none further down.
void from_json(const Json& j, Profile& p) {
  j.at("name").get_to(p.name);
  j.at("age").get_to(p.age);
}

class UserDefaultUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // kEntries lists every key, so clearing each one from both stores gives every test empty
    // defaults even though the stores persist.
    for (const auto& [key, name] : VocabularyTraits<Key>::kEntries) {
      UserDefaultUtil::remove(key);
      UserDefaultUtil::removeGroup(key);
    }
  }
  static std::optional<Json> stored(Key key) {
    // Reads the raw stored JSON under the key's name, so a test can check the stored type without
    // going through a typed getter.
    return UserDefaultUtil::standardDefaults().object(std::string(rawValue(key)));
  }
};

TEST_F(UserDefaultUtilTest, KeysAreBuiltOnlyFromTheirExactNames) {
  EXPECT_EQ(fromRawValue<Key>("lastUpdatedAbbrs"), Key::lastUpdatedAbbrs);
  EXPECT_EQ(fromRawValue<Key>("isAppFirstlaunched"), Key::isAppFirstlaunched);
  // Matching is exact: a different capital letter or a trailing space gives no key.
  EXPECT_EQ(fromRawValue<Key>("LastUpdatedAbbrs"), std::nullopt);
  EXPECT_EQ(fromRawValue<Key>("lastUpdatedAbbrs "), std::nullopt);
  // The count is fixed at 8, so adding or removing a key means changing this number.
  EXPECT_EQ(VocabularyTraits<Key>::kEntries.size(), 8u);
}

TEST(CastToIntDictionary, AllOrNothing) {
  struct Case {
    DefaultsDictionary input;
    std::optional<std::map<std::string, int64_t>> expected;
  };
  // The conversion is all or nothing. A whole double such as 4.0 becomes 4, but a single 1.5, a
  // string, a bool, an array, or 1e300 (beyond the 64-bit range) makes the whole result none. An
  // empty dictionary gives an empty map.
  const Case cases[] = {
      {{}, std::map<std::string, int64_t>{}},
      {{{"u1", 3}, {"u2", -4}}, std::map<std::string, int64_t>{{"u1", 3}, {"u2", -4}}},
      {{{"u1", 3}, {"u2", 4.0}}, std::map<std::string, int64_t>{{"u1", 3}, {"u2", 4}}},
      {{{"u1", 3}, {"u2", 1.5}}, std::nullopt},
      {{{"u1", "3"}}, std::nullopt},
      {{{"u1", true}}, std::nullopt},
      {{{"u1", Json::array({3})}}, std::nullopt},
      {{{"u1", 1e300}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(castToIntDictionary(c.input), c.expected) << Json(c.input).dump();
  }
}

TEST_F(UserDefaultUtilTest, LastUpdatedAbbrsReadsOnlyAsAWholeIntegerDictionary) {
  EXPECT_EQ(UserDefaultUtil::getIntDictionary(Key::lastUpdatedAbbrs), std::nullopt);
  UserDefaultUtil::setText("not a dictionary", Key::lastUpdatedAbbrs);
  EXPECT_EQ(UserDefaultUtil::getIntDictionary(Key::lastUpdatedAbbrs), std::nullopt);
  // One entry that is not an integer (1.5) is enough to make the whole dictionary read as none.
  UserDefaultUtil::setDictionary({{"u1", 100}, {"u2", 1.5}}, Key::lastUpdatedAbbrs);
  EXPECT_EQ(UserDefaultUtil::getIntDictionary(Key::lastUpdatedAbbrs), std::nullopt);

  UserDefaultUtil::setIntDictionary({{"u1", 100}, {"u2", 200}}, Key::lastUpdatedAbbrs);
  // A separate store opened on the same path reads the file rather than the helper's cached store,
  // which shows that "u2" is stored on disk as an integer.
  DefaultsStore reopened(UserDefaultUtil::standardDefaults().path());
  auto dictionary = reopened.object("lastUpdatedAbbrs");
  ASSERT_TRUE(dictionary);
  EXPECT_EQ((*dictionary)["u2"].type(), Json::value_t::number_integer) << "an integer on disk";
  EXPECT_EQ(UserDefaultUtil::getIntDictionary(Key::lastUpdatedAbbrs),
            (std::map<std::string, int64_t>{{"u1", 100}, {"u2", 200}}));
}

TEST_F(UserDefaultUtilTest, GettersGiveNoneForAnotherType) {
  const Key k = Key::lastUpdatedNotes;
  // One key is given each type in turn, and each set replaces the type that was there before.
  UserDefaultUtil::setText("3", k);
  EXPECT_EQ(UserDefaultUtil::getText(k), "3");
  EXPECT_EQ(UserDefaultUtil::getInteger(k), std::nullopt);
  EXPECT_EQ(UserDefaultUtil::getDouble(k), std::nullopt);
  EXPECT_EQ(UserDefaultUtil::getBool(k), std::nullopt);
  EXPECT_EQ(UserDefaultUtil::getData(k), std::nullopt);
  EXPECT_EQ(UserDefaultUtil::getArray(k), std::nullopt);
  EXPECT_EQ(UserDefaultUtil::getDictionary(k), std::nullopt);

  UserDefaultUtil::setInteger(3, k);
  EXPECT_EQ(UserDefaultUtil::getInteger(k), 3);
  // An integer also reads as a double, but a double such as 1.5 does not read as an integer; 1.5
  // and 0.25 are exact in binary, so float and double compare equal.
  EXPECT_EQ(UserDefaultUtil::getDouble(k), 3.0);
  EXPECT_EQ(UserDefaultUtil::getText(k), std::nullopt);
  EXPECT_EQ(UserDefaultUtil::getBool(k), std::nullopt);

  UserDefaultUtil::setDouble(1.5, k);
  EXPECT_EQ(UserDefaultUtil::getInteger(k), std::nullopt);
  EXPECT_EQ(UserDefaultUtil::getFloat(k), 1.5f);
  UserDefaultUtil::setFloat(0.25f, k);
  EXPECT_EQ(UserDefaultUtil::getDouble(k), 0.25);

  UserDefaultUtil::setBool(true, k);
  EXPECT_EQ(UserDefaultUtil::getBool(k), true);
  // A bool is not taken as the integer 1.
  EXPECT_EQ(UserDefaultUtil::getInteger(k), std::nullopt);

  UserDefaultUtil::setData({1, 2, 3}, k);
  EXPECT_EQ(UserDefaultUtil::getData(k), (DefaultsData{1, 2, 3}));
  UserDefaultUtil::setArray({1, "a"}, k);
  EXPECT_EQ(UserDefaultUtil::getArray(k), (DefaultsArray{1, "a"}));

  UserDefaultUtil::remove(k);
  EXPECT_EQ(UserDefaultUtil::getArray(k), std::nullopt);
}

// A value that is not stored is not reported as set.
TEST_F(UserDefaultUtilTest, SettersReportAValueTheyCouldNotStore) {
  EXPECT_TRUE(UserDefaultUtil::setBool(true, Key::didFinishOnboarding));
  {
    test::FileSizeLimit full(4);
    // setIntDictionary reports false while the file size limit is in place.
    EXPECT_FALSE(UserDefaultUtil::setIntDictionary({{"user-1", 42}}, Key::lastUpdatedAbbrs));
  }
  Json deep = 1;
  for (int i = 0; i < 1000; ++i) deep = Json::array({std::move(deep)});
  // A dictionary holding 1000 levels of nested arrays is refused, nothing is stored under the key,
  // and the bool stored earlier is untouched.
  EXPECT_FALSE(UserDefaultUtil::setDictionary({{"deep", deep}}, Key::lastUpdatedNotes));
  EXPECT_EQ(UserDefaultUtil::getDictionary(Key::lastUpdatedNotes), std::nullopt);
  EXPECT_EQ(UserDefaultUtil::getBool(Key::didFinishOnboarding), true);
}

TEST_F(UserDefaultUtilTest, DatesAreSecondsSince1970) {
  const Key k = Key::didAddPreviewData;
  UserDefaultUtil::setInteger(0, k);
  // Dates are stored as seconds since 1970, so the integer 0 reads back as the epoch date.
  EXPECT_EQ(UserDefaultUtil::getDate(k), DefaultsDate{});
  // 1700000000.25 needs only about 33 significant bits, so a double holds it exactly and it can be
  // compared with ==.
  UserDefaultUtil::setDate(DefaultsDate(std::chrono::duration<double>(1'700'000'000.25)), k);
  EXPECT_EQ(UserDefaultUtil::getDouble(k), 1'700'000'000.25);
  EXPECT_EQ(UserDefaultUtil::getDate(k)->time_since_epoch().count(), 1'700'000'000.25);
  UserDefaultUtil::setText("0", k);
  // The text "0" is not a number, so it does not read back as a date.
  EXPECT_EQ(UserDefaultUtil::getDate(k), std::nullopt);
}

TEST_F(UserDefaultUtilTest, TextArrayIsEmptyOnEveryFailure) {
  const Key k = Key::didFinishOnboarding;
  EXPECT_TRUE(UserDefaultUtil::getTextArray(k).empty());
  // The stored text is parsed as a JSON array of strings.
  UserDefaultUtil::setText(R"(["a", "b"])", k);
  EXPECT_EQ(UserDefaultUtil::getTextArray(k), (std::vector<std::string>{"a", "b"}));
  // Mixed element types, an object, a truncated array and empty text all give an empty vector, the
  // same result as a key that was never set.
  for (const char* text : {R"(["a", 1])", R"({"a": "b"})", "[\"a\"", ""}) {
    UserDefaultUtil::setText(text, k);
    EXPECT_TRUE(UserDefaultUtil::getTextArray(k).empty()) << text;
  }
}

TEST_F(UserDefaultUtilTest, CodableValuesTravelAsJSONData) {
  const Key k = Key::didFinishWalkThrough;
  EXPECT_TRUE(UserDefaultUtil::setCodable(Profile{"Ann", 30}, k));
  // setCodable stores the JSON encoding as data, so getData returns the JSON text as bytes.
  auto data = UserDefaultUtil::getData(k);
  ASSERT_TRUE(data);
  EXPECT_EQ(Json::parse(std::string(data->begin(), data->end())),
            (Json{{"name", "Ann"}, {"age", 30}}));
  auto profile = UserDefaultUtil::getCodable<Profile>(k);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->name, "Ann");
  EXPECT_EQ(profile->age, 30);

  ::testing::internal::CaptureStdout();
  // Invalid UTF-8 cannot be encoded as JSON: setCodable returns false, prints one line, and leaves
  // the stored Profile as it was.
  EXPECT_FALSE(UserDefaultUtil::setCodable(std::string("\xFF\xFE"), k));
  EXPECT_EQ(UserDefaultUtil::getCodable<Profile>(k)->name, "Ann") << "nothing stored";
  UserDefaultUtil::setCodable(std::vector<int>{1, 2}, k);
  // A vector encodes and is stored, but it does not decode as a Profile.
  EXPECT_EQ(UserDefaultUtil::getCodable<Profile>(k), std::nullopt);
  UserDefaultUtil::setText("{}", k);
  // Text is not data, so getCodable finds nothing to decode.
  EXPECT_EQ(UserDefaultUtil::getCodable<Profile>(k), std::nullopt);
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("UserDefaultUtil setCodable encode error: ", 0), 0u) << printed;
  // Exactly one line is printed, which shows that the decode failures above print nothing and only
  // the encode error does.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

TEST_F(UserDefaultUtilTest, SetAnyTakesTheFirstFormThatFits) {
  const Key k = Key::didFinishWalkThroughForSendNotes;
  auto typeAfter = [&](auto value) {
    UserDefaultUtil::setAny(value, k);
    // value() throws when nothing was stored, so a value that setAny skipped fails the test.
    return stored(k).value().type();
  };
  using T = Json::value_t;
  EXPECT_EQ(typeAfter(std::string("x")), T::string);
  EXPECT_EQ(typeAfter("x"), T::string);
  // bool and uint8_t are stored as their own JSON kinds (boolean and integer), and a string
  // literal is stored as a string.
  EXPECT_EQ(typeAfter(true), T::boolean);
  EXPECT_EQ(typeAfter(7), T::number_integer);
  EXPECT_EQ(typeAfter(uint8_t{7}), T::number_integer);
  EXPECT_EQ(typeAfter(1.5), T::number_float);
  EXPECT_EQ(typeAfter(1.5f), T::number_float);
  EXPECT_EQ(typeAfter(DefaultsData{1}), T::binary);
  // A date is stored as a float number of seconds, not as a separate date type.
  EXPECT_EQ(typeAfter(DefaultsDate{}), T::number_float);
  EXPECT_EQ(typeAfter(std::vector<int>{1, 2}), T::array);
  EXPECT_EQ(typeAfter(std::map<std::string, int>{{"a", 1}}), T::object);
  EXPECT_EQ(typeAfter(Json{{"a", 1}}), T::object);
  EXPECT_EQ(typeAfter(Json(false)), T::boolean);

  // The stored bytes are compact JSON with the keys in sorted order, so "age" comes before "name".
  UserDefaultUtil::setAny(Profile{"Bo", 2}, k);  // a JSON object: its JSON data
  auto data = UserDefaultUtil::getData(k);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), R"({"age":2,"name":"Bo"})");

  UserDefaultUtil::setAny(std::map<int, std::string>{{1, "a"}, {2, "b"}}, k);
  // A map with integer keys has no JSON object form, so setAny stores a text description of it
  // instead.
  EXPECT_EQ(UserDefaultUtil::getText(k), "[1: a, 2: b]");
}

TEST_F(UserDefaultUtilTest, SetAnyNeverStoresAnotherValueThanItWasGiven) {
  const Key k = Key::didFinishWalkThroughForSendNotes;
  // Bytes held in a JSON value, as an array read back from the defaults gives them.
  UserDefaultUtil::setArray({Json::binary({1, 2})}, k);
  // getArray hands back JSON values, so this element is binary wrapped in a JSON value; setAny
  // must store it as data and not as any other form.
  Json bytes = UserDefaultUtil::getArray(k).value().at(0);
  UserDefaultUtil::setAny(bytes, k);
  EXPECT_EQ(UserDefaultUtil::getData(k), (DefaultsData{1, 2}));

  // An unsigned number beyond the integers has no integer form: it is
  // described, never wrapped to a negative number.
  const uint64_t largest = std::numeric_limits<uint64_t>::max();
  UserDefaultUtil::setAny(largest, k);
  EXPECT_EQ(UserDefaultUtil::getInteger(k), std::nullopt);
  EXPECT_EQ(UserDefaultUtil::getText(k), "18446744073709551615");
  UserDefaultUtil::setAny(Json(largest), k);
  EXPECT_EQ(UserDefaultUtil::getText(k), "18446744073709551615");
  UserDefaultUtil::setAny(uint64_t{1} << 62, k);
  // 2^62 fits in a signed 64-bit integer, so it is stored as an integer unchanged.
  EXPECT_EQ(UserDefaultUtil::getInteger(k), int64_t{1} << 62);
}

TEST_F(UserDefaultUtilTest, AppGroupSuiteIsItsOwnStore) {
  EXPECT_STREQ(UserDefaultUtil::appGroupSuiteName(), "group.dorvane.Lunfar.Dev");
  // The two stores are separate objects: text written to the group store is not seen by the
  // standard store, but a fresh store opened on the group's path does see it.
  EXPECT_NE(&UserDefaultUtil::appGroupDefaults(), &UserDefaultUtil::standardDefaults());
  UserDefaultUtil::setGroupText("group value", Key::lastUpdatedNotes);
  EXPECT_EQ(UserDefaultUtil::getGroupText(Key::lastUpdatedNotes), "group value");
  EXPECT_EQ(UserDefaultUtil::getText(Key::lastUpdatedNotes), std::nullopt);
  EXPECT_EQ(DefaultsStore(UserDefaultUtil::appGroupDefaults().path()).object("lastUpdatedNotes"),
            Json("group value"));
  UserDefaultUtil::removeGroup(Key::lastUpdatedNotes);
  EXPECT_EQ(UserDefaultUtil::getGroupText(Key::lastUpdatedNotes), std::nullopt);
}

TEST_F(UserDefaultUtilTest, AppGroupJSONArrays) {
  ::testing::internal::CaptureStdout();
  const std::vector<Json> objects = {Json{{"a", 1}}, Json{{"b", Json::array({true})}}};
  // setJSONArray takes a free string key rather than an enum value, and stores the array in the
  // group store as pretty-printed text.
  UserDefaultUtil::setJSONArray(objects, "free key");
  EXPECT_EQ(UserDefaultUtil::getJSONArray("free key"), objects);
  auto text = UserDefaultUtil::appGroupDefaults().object("free key");
  ASSERT_TRUE(text && text->is_string());
  EXPECT_NE(text->get<std::string>().find('\n'), std::string::npos) << "pretty-printed";

  // The invalid UTF-8 byte makes converting to text fail: an error line is printed and the earlier
  // array stays stored.
  UserDefaultUtil::setJSONArray({Json{{"bad", "\xFF"}}}, "free key");
  EXPECT_EQ(UserDefaultUtil::getJSONArray("free key"), objects) << "nothing stored";
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("Error converting JSON array to string: ", 0), 0u) << printed;

  ::testing::internal::CaptureStdout();
  // Valid JSON that is not an array made only of objects reads as empty and prints nothing.
  for (const char* stored : {R"([1, 2])", R"({"a": 1})", R"([{"a": 1}, 2])"}) {
    UserDefaultUtil::appGroupDefaults().set("free key", stored);
    EXPECT_TRUE(UserDefaultUtil::getJSONArray("free key").empty()) << stored;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "valid JSON prints nothing";

  ::testing::internal::CaptureStdout();
  // Text that is not valid JSON reads as empty and prints a prefix followed by the parser's own
  // message.
  UserDefaultUtil::appGroupDefaults().set("free key", "[{");
  EXPECT_TRUE(UserDefaultUtil::getJSONArray("free key").empty());
  printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("Error parsing JSON string: ", 0), 0u) << printed;
  std::string parserError;
  // Parsing the same text here captures the exact exception message so the printed line can be
  // compared in full.
  try {
    Json unreachable = Json::parse("[{");
    (void)unreachable;
  } catch (const Json::parse_error& e) {
    parserError = e.what();
  }
  EXPECT_EQ(printed, "Error parsing JSON string: " + parserError + "\n")
      << "the parser's own error";
}

}  // namespace
}  // namespace pv
