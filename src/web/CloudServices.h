#pragma once

#include "platform/RealtimeDatabase.h"

namespace pv {

// The cloud-services step of start-up: reads the service configuration from
// the resources and makes the process's realtime database, whose page starts
// loading at once. Runs once; later calls give the same database. Needs the
// application object (and prepareWebEngine before it). A bad configuration
// is printed, and every listener of the database reports it as its error.
RealtimeDatabase& configureCloudServices();

// The database configureCloudServices made; null before it has run.
RealtimeDatabase* defaultRealtimeDatabase();

}  // namespace pv
