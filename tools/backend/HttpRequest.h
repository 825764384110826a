#pragma once

#include <QHttpServerRequest>

#include "backend/BackendApi.h"

namespace pv::backend {

// The request as the API's routes read it.
Request requestOf(const QHttpServerRequest& request);

}  // namespace pv::backend
