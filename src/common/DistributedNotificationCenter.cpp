/*
 * The token's destructor logs its own address at trace level, building the text in a closure
 * handed to the log, then drops its callback.
 */
#include "common/DistributedNotificationCenter.h"

#include <sstream>

#include "model/text/Log.h"

namespace pv {

DistributedNotificationCenter::Token::~Token() {
  Log::logMessage(Log::Level::trace, {}, "DistributedNotificationCenter.cpp", "deinit", [this] {
    std::ostringstream text;
    text << "Token " << static_cast<const void*>(this);
    return text.str();
  });
  callback = nullptr;
}

}  // namespace pv
