/*
 * Tests parseCloudServicesConfiguration. It takes the JSON text, a flag for a production build and
 * an optional emulator address from the environment, and gives a project id, an API key and an
 * optional emulator host and port. In a development build a non-empty environment address takes
 * the place of the file's. A production build drops any emulator address without checking it.
 * Errors name the field or variable at fault, and the shipped resource file is read through the
 * same parser.
 */
#include "web/CloudServicesConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Resources.h"

namespace pv {
namespace {

constexpr const char* kFile =
    R"({"projectId": "p1", "apiKey": "k1", "emulatorHost": "127.0.0.1:8080"})";

TEST(CloudServicesConfiguration, DevelopmentBuildTakesTheEmulatorOfTheFileOrTheEnvironment) {
  auto fromFile = parseCloudServicesConfiguration(kFile, false, std::nullopt);
  ASSERT_TRUE(fromFile) << fromFile.error().message;
  EXPECT_EQ(fromFile.value().projectId, "p1");
  EXPECT_EQ(fromFile.value().apiKey, "k1");
  EXPECT_EQ(fromFile.value().emulatorHost, "127.0.0.1");
  EXPECT_EQ(fromFile.value().emulatorPort, 8080);

  // A non-empty override wins over the file: "localhost:9123" gives host localhost and port 9123.
  auto overridden = parseCloudServicesConfiguration(kFile, false, "localhost:9123");
  ASSERT_TRUE(overridden);
  EXPECT_EQ(overridden.value().emulatorHost, "localhost");
  EXPECT_EQ(overridden.value().emulatorPort, 9123);

  // An empty variable is no address, as shells leave it.
  auto empty = parseCloudServicesConfiguration(kFile, false, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.value().emulatorPort, 8080);

  // With no emulatorHost in the file and none in the environment, the optional stays empty, so no
  // emulator is used.
  auto none =
      parseCloudServicesConfiguration(R"({"projectId": "p", "apiKey": "k"})", false, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none.value().emulatorHost);
}

TEST(CloudServicesConfiguration, ProductionBuildNeverTalksToAnEmulator) {
  // The second argument, true, marks a production build.
  auto configuration = parseCloudServicesConfiguration(kFile, true, "127.0.0.1:9000");
  ASSERT_TRUE(configuration);
  EXPECT_FALSE(configuration.value().emulatorHost);
  // Nor does a bad address it ignores stop it.
  EXPECT_TRUE(parseCloudServicesConfiguration(kFile, true, "nonsense"));
}

// Only a substring of the message is checked. Bad file values must name their field, and bad
// overrides must name FIRESTORE_EMULATOR_HOST. An empty projectId counts as bad. Ports 0 and 65536
// and "80x" are refused, ":8080" has no host, and "::1:8080" is an unbracketed IPv6 address.
TEST(CloudServicesConfiguration, BadFilesAndAddressesAreClearErrors) {
  struct Case {
    const char* text;
    const char* override;
    const char* expected;
  } cases[] = {
      {"", nullptr, "not a JSON object"},
      {"[1]", nullptr, "not a JSON object"},
      {R"({"projectId": "p", "apiKey": "k")", nullptr, "not a JSON object"},
      {R"({"apiKey": "k"})", nullptr, "\"projectId\""},
      {R"({"projectId": 5, "apiKey": "k"})", nullptr, "\"projectId\""},
      {R"({"projectId": "", "apiKey": "k"})", nullptr, "\"projectId\""},
      {R"({"projectId": "p"})", nullptr, "\"apiKey\""},
      {R"({"projectId": "p", "apiKey": "k", "emulatorHost": 8080})", nullptr, "\"emulatorHost\""},
      {R"({"projectId": "p", "apiKey": "k", "emulatorHost": "127.0.0.1"})", nullptr,
       "\"emulatorHost\" is not host:port"},
      {kFile, "127.0.0.1", "FIRESTORE_EMULATOR_HOST is not host:port"},
      {kFile, "127.0.0.1:0", "FIRESTORE_EMULATOR_HOST"},
      {kFile, "127.0.0.1:65536", "FIRESTORE_EMULATOR_HOST"},
      {kFile, "127.0.0.1:80x", "FIRESTORE_EMULATOR_HOST"},
      {kFile, ":8080", "FIRESTORE_EMULATOR_HOST"},
      {kFile, "::1:8080", "FIRESTORE_EMULATOR_HOST"},
  };
  for (const auto& c : cases) {
    auto result = parseCloudServicesConfiguration(
        c.text, false, c.override ? std::optional<std::string_view>(c.override) : std::nullopt);
    ASSERT_FALSE(result) << c.text << " " << (c.override ? c.override : "");
    EXPECT_NE(result.error().message.find(c.expected), std::string::npos) << result.error().message;
  }
}

TEST(CloudServicesConfiguration, BracketedIPv6Host) {
  // An IPv6 host must be bracketed, and the brackets are stripped from the returned host.
  auto hostPort = parseHostPort("[::1]:8080");
  ASSERT_TRUE(hostPort);
  EXPECT_EQ(hostPort->first, "::1");
  EXPECT_EQ(hostPort->second, 8080);
}

// The file the program ships must load, and must not carry a real key.
TEST(CloudServicesConfiguration, ShippedFileLoadsWithAPlaceholderKey) {
  std::ifstream file(resourcePath("cloud-services.json"));
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  auto configuration = parseCloudServicesConfiguration(text.str(), false, std::nullopt);
  ASSERT_TRUE(configuration) << configuration.error().message;
  EXPECT_NE(configuration.value().apiKey.find("placeholder"), std::string::npos);
  // The shipped file names an emulator, so a development build with no environment variable still
  // gets one.
  EXPECT_TRUE(configuration.value().emulatorHost);
}

}  // namespace
}  // namespace pv
