#include "network/PravikLog.h"

#include "network/BuildSettings.h"

namespace pv {

std::optional<std::string> PravikLog::baseURL() const { return logBase(); }

}  // namespace pv
