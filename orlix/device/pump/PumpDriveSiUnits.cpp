/*
 * Converts volumes, flows and accelerations between the pump's units and those of its drive axis.
 * The container's volume per position unit links the two sides, and rates are also scaled by the
 * ratio of their time bases. Container and units are read afresh for each conversion, so a changed
 * tube or unit applies from the next call.
 */
#include "orlix/device/pump/PumpDriveSiUnits.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/pump/IPumpContainerInterface.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/device/pump/IPumpWithDrive.h"
#include "orlix/device/pump/PumpSiUnits_p.h"

#include <cmath>

namespace Orx {

class CPumpDriveSiUnitsPrivate : public CPumpSiUnitsPrivate
{
public:
    CPumpDriveSiUnitsPrivate(CPumpDriveSiUnits* owner, IPumpWithDrive* pumpWithDrive)
        : CPumpSiUnitsPrivate(owner), pump(pumpWithDrive),
          driveUnits(pumpWithDrive->drive()->siUnits())
    {
    }

    IPumpWithDrive* pump;
    // The drive's converter, updated in place by the axis; not owned.
    const CAxisSiUnits* driveUnits;
};

namespace {

IPumpWithDrive* checkedPump(IPumpWithDrive* pump)
{
    // Runs while the base's argument is evaluated, before the private constructor dereferences the
    // pump.
    CNullPointerException::throwIfNull(pump, "Pump units need a pump with a drive");
    return pump;
}

double powerOfTen(int prefix)
{
    return std::pow(10.0, prefix);
}

} // namespace

CPumpDriveSiUnits::CPumpDriveSiUnits(IPumpWithDrive* pump)
    : CPumpSiUnits(new CPumpDriveSiUnitsPrivate(this, checkedPump(pump)))
{
}

CPumpDriveSiUnits::~CPumpDriveSiUnits() = default;

const CPumpDriveSiUnitsPrivate* CPumpDriveSiUnits::d() const
{
    return static_cast<const CPumpDriveSiUnitsPrivate*>(d_func());
}

double CPumpDriveSiUnits::milliLitersPerPositionUnit() const
{
    IPumpInterface* pump = d()->pump->pump();
    // An object that is no pump and a pump without a container end in the same exception below.
    IPumpContainerInterface* container = pump ? pump->container() : nullptr;
    CNullPointerException::throwIfNull(container, "Pump units need a pump with a container");
    return container->milliLitersPerPositionUnit();
}

double CPumpDriveSiUnits::volumeToDeviceUnit(double v) const
{
    // The prefix turns the value into litres and 1000 into millilitres. With prefix -3 and 0.5 ml
    // per unit, 2 becomes 0.002 l, then 2 ml, then 4 position units.
    return powerOfTen(volumeUnit().prefix()) * v * 1000.0 / milliLitersPerPositionUnit();
}

double CPumpDriveSiUnits::deviceToVolumeUnit(double x) const
{
    return milliLitersPerPositionUnit() * x / 1000.0 / powerOfTen(volumeUnit().prefix());
}

double CPumpDriveSiUnits::flowToDeviceUnit(double f) const
{
    const double tF = flowUnit().denominator();
    const double tV = d()->driveUnits->velocityUnit().denominator();
    // Dividing by tF / tV changes the time base. At 0.5 ml per revolution, 1 ml/s is 2 revolutions
    // per second; with tF = 1 and tV = 60 that gives 120 per minute.
    return powerOfTen(flowUnit().prefix()) * f * 1000.0 / milliLitersPerPositionUnit() / (tF / tV);
}

double CPumpDriveSiUnits::deviceToFlowUnit(double x) const
{
    const double tF = flowUnit().denominator();
    const double tV = d()->driveUnits->velocityUnit().denominator();
    // The time ratio is inverted against flowToDeviceUnit, so 120 per minute at 0.5 ml comes back
    // as 1 ml/s.
    return milliLitersPerPositionUnit() * x / 1000.0 / powerOfTen(flowUnit().prefix()) / (tV / tF);
}

double CPumpDriveSiUnits::flowAccelerationToDeviceUnit(double a) const
{
    const double tA = flowAccelerationUnit().denominator();
    const double tX = d()->driveUnits->accelerationUnit().denominator();
    // Same scheme as for flows, with the denominators of the two acceleration units as time bases.
    return powerOfTen(flowAccelerationUnit().prefix()) * a * 1000.0 /
           milliLitersPerPositionUnit() / (tA / tX);
}

double CPumpDriveSiUnits::deviceToFlowAccelerationUnit(double x) const
{
    const double tA = flowAccelerationUnit().denominator();
    const double tX = d()->driveUnits->accelerationUnit().denominator();
    return milliLitersPerPositionUnit() * x / 1000.0 /
           powerOfTen(flowAccelerationUnit().prefix()) / (tX / tA);
}

// The deceleration unit is not consulted: both ramps share the
// acceleration's unit.
double CPumpDriveSiUnits::flowDecelerationToDeviceUnit(double a) const
{
    return flowAccelerationToDeviceUnit(a);
}

double CPumpDriveSiUnits::deviceToFlowDecelerationUnit(double x) const
{
    return deviceToFlowAccelerationUnit(x);
}

} // namespace Orx
