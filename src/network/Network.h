#pragma once

#include <vector>

#include "network/LogAttribute.h"
#include "network/LogType.h"
#include "network/PravikLog.h"
#include "network/Single.h"

namespace pv {

// The usage-event logger. It sends only in production builds.
namespace Network {

// Keeps the subscription of every event sent, so no sender cancels one.
SingleSubscriptionBag& bag();

// Builds the event from the attributes in order (a later one wins on the
// same key), sets "log_type" last and sends it; failures are dropped.
void log(LogType type, const std::vector<LogAttribute>& attributes);

void addAttribute(const LogAttribute& attribute, Json& event);
void setLogType(LogType type, Json& event);

// The event's request: a POST of the event to the log base followed by
// "/log", with the default headers; succeeds unless the HTTP client fails.
Single<EmptyResult> sendLog(const PravikLog& log);

}  // namespace Network
}  // namespace pv
