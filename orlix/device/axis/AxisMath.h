// Durations of moves with a trapezoidal velocity profile, for comparing the
// moves of several axes and for dosing times of pumps on stepper drives.
#pragma once

#include "orlix/device/orlix_device_export.h"

namespace Orx {

class IAxisInterface;

namespace SiUnits {
class CValueWithUnit;
}

namespace AxisMath {

// Time of a move over distance with top velocity, acceleration and
// deceleration, in the time unit of the arguments. Signs are ignored; a move
// too short to reach the top velocity takes the triangular profile. A zero or
// non-finite velocity, acceleration or deceleration, or a non-finite
// distance, throws std::invalid_argument.
ORLIX_DEVICE_EXPORT double calculateTrapezodialProfileDuration(double distance, double velocity,
                                                               double acceleration,
                                                               double deceleration);

// The same for a move of axis, in milliseconds, with the axis's current
// motion profile.
ORLIX_DEVICE_EXPORT double
calculateTrapezoidalProfileMsecs(const IAxisInterface* axis,
                                 const SiUnits::CValueWithUnit& distance,
                                 const SiUnits::CValueWithUnit& velocity);

} // namespace AxisMath
} // namespace Orx
