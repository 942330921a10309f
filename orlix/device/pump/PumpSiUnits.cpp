/*
 * Converts between a pump's own units and its device units, and stores the CUnit objects that
 * describe volume, flow and flow change rates. The forward conversions return their argument
 * unchanged. The inverse ones call them virtually, so a derived forward conversion changes both
 * directions. The setters replace descriptions only, and rate units pass a time base check before
 * they are stored.
 */
#include "orlix/device/pump/PumpSiUnits.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/device/pump/PumpSiUnits_p.h"

#include <stdexcept>

namespace Orx {

using SiUnits::CUnit;

namespace {

// Rates divide by their time base.
void checkRateUnit(const CUnit& unit)
{
    if (unit.denominator() > 0)
        return;
    throwLogged<std::invalid_argument>("std::invalid_argument",
                                       "Time base " + std::to_string(unit.denominator()) +
                                           " of a pump rate unit must be positive");
}

} // namespace

CPumpSiUnitsPrivate::~CPumpSiUnitsPrivate() = default;

CPumpSiUnits::CPumpSiUnits() : d_ptr(std::make_unique<CPumpSiUnitsPrivate>(this)) {}

// Takes ownership of d, which lets a derived converter supply an extended private part.
CPumpSiUnits::CPumpSiUnits(CPumpSiUnitsPrivate* d) : d_ptr(d) {}

CPumpSiUnits::~CPumpSiUnits() = default;

double CPumpSiUnits::deviceToVolumeUnit(double x) const
{
    // Dividing by the image of 1 inverts a conversion that is a pure factor. If 1 ml is 2 mm, then
    // 6 mm gives 6 / 2 = 3 ml. An override with an offset would need its own inverse.
    return x / volumeToDeviceUnit(1.0);
}

double CPumpSiUnits::deviceToFlowUnit(double x) const
{
    return x / flowToDeviceUnit(1.0);
}

double CPumpSiUnits::deviceToFlowAccelerationUnit(double x) const
{
    return x / flowAccelerationToDeviceUnit(1.0);
}

double CPumpSiUnits::deviceToFlowDecelerationUnit(double x) const
{
    return x / flowDecelerationToDeviceUnit(1.0);
}

double CPumpSiUnits::volumeToDeviceUnit(double v) const
{
    return v;
}

double CPumpSiUnits::flowToDeviceUnit(double f) const
{
    return f;
}

double CPumpSiUnits::flowAccelerationToDeviceUnit(double a) const
{
    return a;
}

double CPumpSiUnits::flowDecelerationToDeviceUnit(double a) const
{
    return a;
}

const CUnit& CPumpSiUnits::volumeUnit() const
{
    return d_ptr->volumeUnit;
}

const CUnit& CPumpSiUnits::flowUnit() const
{
    return d_ptr->flowUnit;
}

const CUnit& CPumpSiUnits::flowAccelerationUnit() const
{
    return d_ptr->flowAccelerationUnit;
}

const CUnit& CPumpSiUnits::flowDecelerationUnit() const
{
    return d_ptr->flowDecelerationUnit;
}

void CPumpSiUnits::setVolumeUnit(const CUnit& unit)
{
    d_ptr->volumeUnit = unit;
}

void CPumpSiUnits::setFlowUnit(const CUnit& unit)
{
    // Checked before the assignment, so a refused unit leaves the old one in place.
    checkRateUnit(unit);
    d_ptr->flowUnit = unit;
}

void CPumpSiUnits::setFlowAccelerationUnit(const CUnit& unit)
{
    checkRateUnit(unit);
    d_ptr->flowAccelerationUnit = unit;
}

void CPumpSiUnits::setFlowDecelerationUnit(const CUnit& unit)
{
    checkRateUnit(unit);
    d_ptr->flowDecelerationUnit = unit;
}

void CPumpSiUnits::setFlowChangeRateUnit(const CUnit& unit)
{
    // One check ahead of both assignments keeps the two units from ending up different after a
    // throw.
    checkRateUnit(unit);
    d_ptr->flowAccelerationUnit = unit;
    d_ptr->flowDecelerationUnit = unit;
}

CUnit CPumpSiUnits::adequateFlowChangeRateUnit() const
{
    // With the default flow unit {-3, 68, 60} this gives {-3, 68, 1}.
    return CUnit(d_ptr->flowUnit.prefix(), d_ptr->flowUnit.numerator(), 1);
}

} // namespace Orx
