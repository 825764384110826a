/*
 * Runs the program's start-up path against a running emulator. The configuration comes from the
 * resources with the session's emulator address from the environment laid over it.
 * configureCloudServices then makes the default realtime database once and returns the same one on
 * later calls. A document written through the REST client must arrive at a document listener on
 * that database.
 */
#include "web/CloudServices.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/document/JsonReader.h"
#include "support/firestore/FirestoreRest.h"
#include "support/qt/EventLoop.h"
#include "support/web/WebApplication.h"
#include "web/CloudServicesConfiguration.h"

namespace pv {
namespace {

// The start-up step as the program takes it: the shipped configuration, with
// the test session's emulator laid over it from the environment.
TEST(CloudServices, ConfiguresOnceFromTheResourcesAndReachesTheEmulator) {
  test::ensureWebApplication();
  std::string emulator = test::sessionEmulatorHost();
  ASSERT_FALSE(emulator.empty()) << "run the tests inside scripts/with-test-session";
  auto configuration = loadCloudServicesConfiguration();
  ASSERT_TRUE(configuration) << configuration.error().message;

  // There is no default database before configuration, and configuring a second time gives the
  // same object.
  EXPECT_EQ(defaultRealtimeDatabase(), nullptr);
  RealtimeDatabase& database = configureCloudServices();
  EXPECT_EQ(&configureCloudServices(), &database);
  EXPECT_EQ(defaultRealtimeDatabase(), &database);

  // uniqueID keeps this test's document apart from others in the shared emulator.
  DocumentPath user{"users", test::uniqueID("start-up")};
  test::FirestoreRestClient client(emulator, configuration.value().projectId);
  ASSERT_TRUE(client.setDocument(user, {{"updated_at", 1700000000}}));
  Json data;
  std::string error;
  auto registration =
      database.addDocumentListener(user, [&](const std::optional<DocumentSnapshot>& snapshot,
                                             const std::optional<std::string>& failure) {
        if (failure) error = *failure;
        if (snapshot && snapshot->exists) data = jsonread::parseObject(snapshot->dataJSON);
      });
  // Waits up to 20 seconds for either a snapshot with data or a failure.
  ASSERT_TRUE(test::waitUntil([&] { return !data.is_null() || !error.empty(); }, 20000));
  EXPECT_EQ(error, "");
  EXPECT_EQ(data, Json({{"updated_at", 1700000000}}));
  // The registration is removed so that the listener stops before data and error, which it
  // captures by reference, go out of scope.
  registration->remove();
}

}  // namespace
}  // namespace pv
