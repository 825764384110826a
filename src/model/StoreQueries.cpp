// The queries that the popover's counts and the sync make across classes.
#include "model/AbbrV3.h"

namespace pv {

int64_t AbbrV3::shortcutCountOfUser(const std::string& userIDValue) {
  return count("userID = ? AND text != ''", [&](SQLite::Statement& s) { s.bind(1, userIDValue); });
}

}  // namespace pv
