// Planned times of the continuous-flow pump turned into timer intervals and
// sleeps. Plans can come out negative, infinite or not a number (a rest at
// or below 0 ml, a stroke too short for its ramps, a ramp whose two rates
// are equal), which a timer or a sleep must never be given.
#pragma once

#include "orlix/device/orlix_device_export.h"

namespace Orx {
namespace Duoflux {

// Milliseconds for a timer: not finite or not positive gives 0, and the
// largest interval a timer takes bounds the rest; the fraction is cut off.
ORLIX_DEVICE_EXPORT int timerInterval(double ms);
// Milliseconds to sleep: 0 (no sleep) when ms is not finite or not
// positive, else ms bounded by bound_ms (itself taken as at least 0).
ORLIX_DEVICE_EXPORT unsigned long sleepInterval(double ms, double bound_ms);

} // namespace Duoflux
} // namespace Orx
