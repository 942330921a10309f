/*
 * Computes how long a move takes when it speeds up, cruises and brakes at constant rates. The axis
 * version brings distance, velocity and both ramps to revolutions and seconds, then leaves the
 * arithmetic to the unit-free version.
 */
#include "orlix/device/axis/AxisMath.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/SiUnits.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace Orx {
namespace AxisMath {

namespace {

// nonZero is false only for the distance, since a move of length zero is valid while the other
// three values are divisors.
void requireFinite(const char* what, double value, bool nonZero)
{
    if (std::isfinite(value) && (!nonZero || value != 0.0))
        return;
    std::ostringstream text;
    text << "Move duration needs a finite" << (nonZero ? ", non-zero " : " ") << what
         << ", not " << value;
    throwLogged<std::invalid_argument>("std::invalid_argument", text.str());
}

} // namespace

double calculateTrapezodialProfileDuration(double distance, double velocity, double acceleration,
                                           double deceleration)
{
    requireFinite("distance", distance, false);
    requireFinite("velocity", velocity, true);
    requireFinite("acceleration", acceleration, true);
    requireFinite("deceleration", deceleration, true);
    const double d = std::fabs(distance);
    const double v = std::fabs(velocity);
    const double a = std::fabs(acceleration);
    const double b = std::fabs(deceleration);

    // Distance needed to reach the top velocity and to brake from it.
    const double ramps = v * v / (2.0 * a) + v * v / (2.0 * b);
    // Each ramp costs half its duration on top of cruising the whole distance. With distance 10,
    // velocity 2 and both rates 1, ramps is 4 and the time is 1 + 5 + 1 = 7.
    if (d >= ramps)
        return v / (2.0 * a) + d / v + v / (2.0 * b);
    // Triangular profile: the peak velocity where the two ramps meet.
    const double peak = std::sqrt(2.0 * d * a * b / (a + b));
    // With distance 1 and both rates 1 the peak is 1 and the time 1 + 1 = 2. Distance 0 gives peak
    // 0 and time 0.
    return peak / a + peak / b;
}

double calculateTrapezoidalProfileMsecs(const IAxisInterface* axis,
                                        const SiUnits::CValueWithUnit& distance,
                                        const SiUnits::CValueWithUnit& velocity)
{
    CNullPointerException::throwIfNull(axis, "Move duration of a null axis");
    const CAxisSiUnits* units = axis->readSiUnits();
    // One common unit with time base 1 for all four values, so that the result comes out in
    // seconds.
    const SiUnits::CUnit revolution(0, 254, 1);

    // Going through device units lets the caller pass any unit, including a device-native one,
    // which the inner call returns unchanged.
    const double d = units->toPositionUnit(
        units->toDevicePositionUnit(distance.value(), distance.unit()), revolution);
    const double v = units->toVelocityUnit(
        units->toDeviceVelocityUnit(velocity.value(), velocity.unit()), revolution);
    // The axis's own rates are read as values in its configured acceleration unit.
    const double a = units->accelerationUnitToSiUnit(axis->acceleration(), revolution);
    const double b = units->accelerationUnitToSiUnit(axis->deceleration(), revolution);
    return calculateTrapezodialProfileDuration(d, v, a, b) * 1000.0;
}

} // namespace AxisMath
} // namespace Orx
