#pragma once

#include <span>

#include "model/variables/VariableData.h"

namespace pv {

// The base instant (seconds since 1970 UTC, with the fraction) shifted by
// each modification in list order, in the user's current calendar, time
// zone and locale. A modification without its sub-record, or one that the
// calendar cannot compute, leaves the instant as it stands.
double applyModifications(double base,
                          std::span<const variabledata::DateModification> modifications);

// The calendar's weekday number of a day: 1 is Sunday, 2 Monday ... 7 Saturday.
int weekdayNumber(DayOption day);

}  // namespace pv
