/*
 * Converts between raw readings and temperature in two steps, with the sensor resistance in
 * between; the base class does the resistance step. While inactive, both directions return their
 * input unchanged.
 */
#include "orlix/common/BremaPt100Scaling.h"

#include <cmath>

namespace Orx {

namespace {
constexpr double kFullScale = 32767.0;  // raw reading at 5 V
constexpr double kVoltage = 5.0;
} // namespace

CBremaPt100Scaling::~CBremaPt100Scaling() = default;

double CBremaPt100Scaling::getScaledValue(double raw) const
{
    if (!isActive())
        return raw;
    const double u = raw * kVoltage / kFullScale;
    // The module's measuring bridge: input voltage to sensor resistance.
    const double resistance = (u * 20000.0 + 24500.0) / (498.775 - u);
    return CPt100Scaling::getScaledValue(resistance);
}

double CBremaPt100Scaling::getUnscaledValue(double temperature) const
{
    if (!isActive())
        return temperature;
    const double resistance = CPt100Scaling::getUnscaledValue(temperature);
    // Inverse of the bridge formula above: 100 ohms give about 1.2626 V, hence the reading 8274.
    const double v = (resistance * kVoltage * 100.0) / (resistance + 20000.0) - 1.225;
    return std::floor(v * kFullScale / kVoltage + 0.5);
}

} // namespace Orx
