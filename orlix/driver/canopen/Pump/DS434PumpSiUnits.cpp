/*
 * Converts pump volumes, flows and flow ramps between the units the application uses and those the
 * device reports. The device units live in a private object that extends the base converter's,
 * while the application units come from the base class. Every conversion looks up both units when
 * it is called, so a unit set later applies from the next conversion on, but values already
 * converted are not adjusted.
 */
#include "orlix/driver/canopen/Pump/DS434PumpSiUnits.h"

#include "orlix/device/pump/PumpSiUnits_p.h"

namespace Orx {

using SiUnits::CUnit;
using SiUnits::CValueWithUnit;

namespace {

class CDS434PumpSiUnitsPrivate : public CPumpSiUnitsPrivate
{
public:
    explicit CDS434PumpSiUnitsPrivate(CPumpSiUnits* owner) : CPumpSiUnitsPrivate(owner) {}

    // Device units start equal, so until the setters have run the results do not reflect what the
    // pump really reports.
    CUnit deviceVolume{0, 1, 1};
    CUnit deviceFlow{0, 1, 1};
    CUnit deviceFlowAcceleration{0, 1, 1};
    CUnit deviceFlowDeceleration{0, 1, 1};
};

const CDS434PumpSiUnitsPrivate& own(const CPumpSiUnitsPrivate* d)
{
    // The cast is unchecked. It holds because the constructor below always gives the base an
    // object of this type.
    return static_cast<const CDS434PumpSiUnitsPrivate&>(*d);
}

double convert(double x, const CUnit& from, const CUnit& to)
{
    // Only the order of the units sets the direction. With microlitres as from and millilitres as
    // to, 1500 becomes 1.5.
    return CValueWithUnit(x, from).convertTo(to);
}

} // namespace

CDS434PumpSiUnits::CDS434PumpSiUnits() : CPumpSiUnits(new CDS434PumpSiUnitsPrivate(this))
{
}

CDS434PumpSiUnits::~CDS434PumpSiUnits() = default;

double CDS434PumpSiUnits::deviceToVolumeUnit(double x) const
{
    return convert(x, own(d_func()).deviceVolume, volumeUnit());
}

double CDS434PumpSiUnits::deviceToFlowUnit(double x) const
{
    // If the device counts in ml/s and the flow unit is ml/min, 2 becomes 120.
    return convert(x, own(d_func()).deviceFlow, flowUnit());
}

double CDS434PumpSiUnits::deviceToFlowAccelerationUnit(double x) const
{
    return convert(x, own(d_func()).deviceFlowAcceleration, flowAccelerationUnit());
}

double CDS434PumpSiUnits::deviceToFlowDecelerationUnit(double x) const
{
    return convert(x, own(d_func()).deviceFlowDeceleration, flowDecelerationUnit());
}

double CDS434PumpSiUnits::volumeToDeviceUnit(double v) const
{
    return convert(v, volumeUnit(), own(d_func()).deviceVolume);
}

double CDS434PumpSiUnits::flowToDeviceUnit(double f) const
{
    // The reverse of deviceToFlowUnit(), with the units swapped: 120 ml/min becomes 2 for a device
    // counting in ml/s.
    return convert(f, flowUnit(), own(d_func()).deviceFlow);
}

double CDS434PumpSiUnits::flowAccelerationToDeviceUnit(double a) const
{
    return convert(a, flowAccelerationUnit(), own(d_func()).deviceFlowAcceleration);
}

double CDS434PumpSiUnits::flowDecelerationToDeviceUnit(double a) const
{
    return convert(a, flowDecelerationUnit(), own(d_func()).deviceFlowDeceleration);
}

void CDS434PumpSiUnits::setDeviceVolumeUnit(const CUnit& unit)
{
    // Casts directly because own() gives only const access.
    static_cast<CDS434PumpSiUnitsPrivate*>(d_func())->deviceVolume = unit;
}

void CDS434PumpSiUnits::setDeviceFlowUnit(const CUnit& unit)
{
    static_cast<CDS434PumpSiUnitsPrivate*>(d_func())->deviceFlow = unit;
}

void CDS434PumpSiUnits::setDeviceFlowAccelerationUnit(const CUnit& unit)
{
    static_cast<CDS434PumpSiUnitsPrivate*>(d_func())->deviceFlowAcceleration = unit;
}

void CDS434PumpSiUnits::setDeviceFlowDecelerationUnit(const CUnit& unit)
{
    static_cast<CDS434PumpSiUnitsPrivate*>(d_func())->deviceFlowDeceleration = unit;
}

void CDS434PumpSiUnits::setDeviceFlowChangeRateUnit(const CUnit& unit)
{
    // Goes through the two virtual setters, so an override of either also takes effect here.
    setDeviceFlowAccelerationUnit(unit);
    setDeviceFlowDecelerationUnit(unit);
}

CUnit CDS434PumpSiUnits::deviceVolumeUnit() const
{
    // Returned by value, so changing the result does not affect the converter; use the setter for
    // that.
    return own(d_func()).deviceVolume;
}

CUnit CDS434PumpSiUnits::deviceFlowUnit() const
{
    return own(d_func()).deviceFlow;
}

CUnit CDS434PumpSiUnits::deviceFlowAccelerationUnit() const
{
    return own(d_func()).deviceFlowAcceleration;
}

CUnit CDS434PumpSiUnits::deviceFlowDecelerationUnit() const
{
    return own(d_func()).deviceFlowDeceleration;
}

} // namespace Orx
