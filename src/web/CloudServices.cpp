#include "web/CloudServices.h"

#include <QCoreApplication>
#include <memory>

#include "web/CloudServicesConfiguration.h"
#include "web/FirestoreRealtimeDatabase.h"

namespace pv {
namespace {

std::unique_ptr<FirestoreRealtimeDatabase>& instance() {
  static std::unique_ptr<FirestoreRealtimeDatabase> database;
  return database;
}

}  // namespace

RealtimeDatabase& configureCloudServices() {
  auto& database = instance();
  if (!database) {
    database = std::make_unique<FirestoreRealtimeDatabase>(loadCloudServicesConfiguration());
    // Its page must go before the application object takes the shared
    // profile with it.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { instance().reset(); });
  }
  return *database;
}

RealtimeDatabase* defaultRealtimeDatabase() { return instance().get(); }

}  // namespace pv
