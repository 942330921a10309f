/*
 * Converts positions, velocities and accelerations between device units and physical units, with
 * revolutions as the common middle step. Three device factors link revolutions to device units,
 * and the axis's revolutions per metre link them to linear units. Overloads without a unit
 * argument use the configured unit for that quantity. A unit with numerator 0 means device-native,
 * and its values pass through unscaled.
 */
#include "orlix/device/axis/AxisSiUnits.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/device/axis/IAxisInterface.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace Orx {

using SiUnits::CUnit;

namespace {

// Used when there is no axis: one revolution then equals one millimetre.
constexpr double kDefaultRevolutionsPerMeter = 1000.0;
constexpr double kPi = 3.14159265358979323846;

// Describes how a base unit maps to revolutions. For a linear unit the factor alone is not enough,
// and revolutionsPerMeter() must be applied as well.
struct CUnitFactor
{
    double revolutionsPerUnit;
    bool linear;
};

// Revolutions per base unit by unit code; codes not listed count as linear
// with factor 1, like the metre. Constant, so initialised before first use.
CUnitFactor unitFactor(int code)
{
    // Only the low byte selects the unit; higher bits are ignored here.
    switch (code & 0xFF) {
    case 1:   // metre
        return {1.0, true};
    case 254: // revolution
        return {1.0, false};
    case 65:  // degree
        return {1.0 / 360.0, false};
    case 16:  // radian
        return {1.0 / (2.0 * kPi), false};
    default:
        return {1.0, true};
    }
}

// Guards factors that the conversions both multiply and divide by. NaN, infinity, zero and
// negative values are refused.
void checkFactor(const char* what, double factor)
{
    if (std::isfinite(factor) && factor > 0.0)
        return;
    std::ostringstream text;
    text << what << " must be finite and positive, not " << factor;
    throwLogged<std::invalid_argument>("std::invalid_argument", text.str());
}

// A rate's time base divides; zero or a negative one would give nonsense.
double timeBase(const CUnit& unit)
{
    if (unit.denominator() > 0)
        return unit.denominator();
    std::ostringstream text;
    text << "Time base " << unit.denominator() << " of a rate unit must be positive";
    throwLogged<std::invalid_argument>("std::invalid_argument", text.str());
}

// A device-native unit passes with any denominator, because the conversions return before reading
// its time base.
void checkRateUnit(const CUnit& unit)
{
    if (unit.numerator() != 0)
        timeBase(unit);
}

} // namespace

// Configured units start as millimetres, with time base 1 for the rates, until a setter changes
// them.
CAxisSiUnits::CAxisSiUnits(IAxisInterface* axis, double devPosUnitsPerRevolution,
                           double devVelocityUnitsPerRPM,
                           double devAccelUnitsPerRevPerSquareSecond)
    : m_axis(axis), m_positionUnit(-3, 1, 1), m_velocityUnit(-3, 1, 1),
      m_accelerationUnit(-3, 1, 1), m_devPosUnitsPerRevolution(devPosUnitsPerRevolution),
      m_devVelocityUnitsPerRPM(devVelocityUnitsPerRPM),
      m_devAccelUnitsPerRevPerSquareSecond(devAccelUnitsPerRevPerSquareSecond)
{
    checkFactor("Device position units per revolution", devPosUnitsPerRevolution);
    checkFactor("Device velocity units per rpm", devVelocityUnitsPerRPM);
    checkFactor("Device acceleration units per revolution per square second",
                devAccelUnitsPerRevPerSquareSecond);
}

CAxisSiUnits::~CAxisSiUnits() = default;

void CAxisSiUnits::setPositionUnit(const CUnit& unit)
{
    // No rate check is needed, as position conversions never read the denominator.
    m_positionUnit = unit;
}

void CAxisSiUnits::setVelocityUnit(const CUnit& unit)
{
    // Checked before the assignment, so a refused unit leaves the previous one in force.
    checkRateUnit(unit);
    m_velocityUnit = unit;
}

void CAxisSiUnits::setAccelerationUnit(const CUnit& unit)
{
    checkRateUnit(unit);
    m_accelerationUnit = unit;
}

void CAxisSiUnits::setDevPosUnitsPerRevolution(double factor)
{
    // A refused factor throws here and the old one stays.
    checkFactor("Device position units per revolution", factor);
    m_devPosUnitsPerRevolution = factor;
}

void CAxisSiUnits::setDevVelocityUnitsPerRPM(double factor)
{
    checkFactor("Device velocity units per rpm", factor);
    m_devVelocityUnitsPerRPM = factor;
}

void CAxisSiUnits::setDevAccelUnitsPerRevPerSquareSecond(double factor)
{
    checkFactor("Device acceleration units per revolution per square second", factor);
    m_devAccelUnitsPerRevPerSquareSecond = factor;
}

double CAxisSiUnits::toDevicePositionUnit(double x) const
{
    return toDevicePositionUnit(x, m_positionUnit);
}

double CAxisSiUnits::toDevicePositionUnit(double x, const CUnit& unit) const
{
    if (isDeviceNativeUnit(unit))
        return x;
    // 5 mm at 1000 revolutions per metre is 5 revolutions; with 2000 device units per revolution
    // the result is 10000.
    return toRevolutions(x, unit) * m_devPosUnitsPerRevolution;
}

double CAxisSiUnits::toDeviceVelocityUnit(double x) const
{
    return toDeviceVelocityUnit(x, m_velocityUnit);
}

double CAxisSiUnits::toDeviceVelocityUnit(double x, const CUnit& unit) const
{
    if (isDeviceNativeUnit(unit))
        return x;
    // The factor is per rpm, so revolutions per time base are first brought to minutes. With
    // factor 1, 1 revolution at time base 1 gives 60, and so do 60 revolutions at time base 60.
    return toRevolutions(x, unit) * m_devVelocityUnitsPerRPM * 60.0 / timeBase(unit);
}

double CAxisSiUnits::toDeviceAccelerationUnit(double x) const
{
    return toDeviceAccelerationUnit(x, m_accelerationUnit);
}

// The time base enters once: acceleration units are "per time base per second".
double CAxisSiUnits::toDeviceAccelerationUnit(double x, const CUnit& unit) const
{
    if (isDeviceNativeUnit(unit))
        return x;
    // 600 revolutions at time base 60 count as 10 revolutions per square second, times the device
    // factor.
    return toRevolutions(x, unit) * m_devAccelUnitsPerRevPerSquareSecond / timeBase(unit);
}

double CAxisSiUnits::toPositionUnit(double x) const
{
    return toPositionUnit(x, m_positionUnit);
}

double CAxisSiUnits::toPositionUnit(double x, const CUnit& unit) const
{
    if (isDeviceNativeUnit(unit))
        return x;
    return toSiDistance(x / m_devPosUnitsPerRevolution, unit);
}

double CAxisSiUnits::toVelocityUnit(double x) const
{
    return toVelocityUnit(x, m_velocityUnit);
}

double CAxisSiUnits::toVelocityUnit(double x, const CUnit& unit) const
{
    if (isDeviceNativeUnit(unit))
        return x;
    // Exact reverse of toDeviceVelocityUnit: with factor 1, device value 60 gives 1 revolution at
    // time base 1.
    return toSiDistance(x / m_devVelocityUnitsPerRPM / 60.0 * timeBase(unit), unit);
}

double CAxisSiUnits::toAccelerationUnit(double x) const
{
    return toAccelerationUnit(x, m_accelerationUnit);
}

double CAxisSiUnits::toAccelerationUnit(double x, const CUnit& unit) const
{
    if (isDeviceNativeUnit(unit))
        return x;
    return toSiDistance(x / m_devAccelUnitsPerRevPerSquareSecond * timeBase(unit), unit);
}

// Reads x in the configured unit and returns it in the given one, by way of device units. The
// siUnitTo... methods go the other way.
double CAxisSiUnits::positionUnitToSiUnit(double x, const CUnit& unit) const
{
    return toPositionUnit(toDevicePositionUnit(x), unit);
}

double CAxisSiUnits::velocityUnitToSiUnit(double x, const CUnit& unit) const
{
    return toVelocityUnit(toDeviceVelocityUnit(x), unit);
}

double CAxisSiUnits::accelerationUnitToSiUnit(double x, const CUnit& unit) const
{
    return toAccelerationUnit(toDeviceAccelerationUnit(x), unit);
}

double CAxisSiUnits::siUnitToPositionUnit(double x, const CUnit& unit) const
{
    return toPositionUnit(toDevicePositionUnit(x, unit));
}

double CAxisSiUnits::siUnitToVelocityUnit(double x, const CUnit& unit) const
{
    return toVelocityUnit(toDeviceVelocityUnit(x, unit));
}

double CAxisSiUnits::siUnitToAccelerationUnit(double x, const CUnit& unit) const
{
    return toAccelerationUnit(toDeviceAccelerationUnit(x, unit));
}

// The prefix is a power of ten, so -3 scales by 0.001. Angular units skip the
// revolutions-per-metre step: 180 degrees are 0.5 revolutions whatever the axis.
double CAxisSiUnits::toRevolutions(double x, const CUnit& unit) const
{
    const CUnitFactor factor = unitFactor(unit.numerator());
    double revolutions = std::pow(10.0, unit.prefix()) * factor.revolutionsPerUnit * x;
    if (factor.linear)
        revolutions *= revolutionsPerMeter();
    return revolutions;
}

// Undoes toRevolutions, so any change to one must be mirrored in the other. 0.5 revolutions come
// back as 180 degrees.
double CAxisSiUnits::toSiDistance(double revolutions, const CUnit& unit) const
{
    const CUnitFactor factor = unitFactor(unit.numerator());
    double r = revolutions;
    if (factor.linear)
        r /= revolutionsPerMeter();
    return r / (std::pow(10.0, unit.prefix()) * factor.revolutionsPerUnit);
}

bool CAxisSiUnits::isDeviceNativeUnit(const CUnit& unit)
{
    return unit.numerator() == 0;
}

double CAxisSiUnits::revolutionsPerMeter() const
{
    // Asked of the axis at each linear conversion and not cached, so a changed value applies from
    // the next conversion on.
    return m_axis ? m_axis->revolutionsPerMeter() : kDefaultRevolutionsPerMeter;
}

} // namespace Orx
