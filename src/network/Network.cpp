#include "network/Network.h"

#include "network/BuildSettings.h"
#include "network/Request.h"

namespace pv::Network {

SingleSubscriptionBag& bag() {
  // Never destroyed: destroying it would cancel events still in flight.
  static auto* instance = new SingleSubscriptionBag;
  return *instance;
}

void addAttribute(const LogAttribute& attribute, Json& event) { attribute.writeInto(event); }

void setLogType(LogType type, Json& event) { event["log_type"] = rawValue(type); }

Single<EmptyResult> sendLog(const PravikLog& log) { return send(log); }

void log(LogType type, const std::vector<LogAttribute>& attributes) {
  if (!isProductionBuild()) return;
  Json event = Json::object();
  for (const auto& attribute : attributes) addAttribute(attribute, event);
  setLogType(type, event);
  bag().insert(sendLog(PravikLog(std::move(event))).subscribe(nullptr));
}

}  // namespace pv::Network
