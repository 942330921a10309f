// A pump's units of volume, flow, flow acceleration and flow deceleration,
// and their conversion to the pump's device units. In this base the device
// units are the pump's own; converters of pumps on a drive derive from it.
#pragma once

#include "orlix/common/SiUnits.h"
#include "orlix/device/orlix_device_export.h"

#include <memory>

namespace Orx {

class CPumpSiUnitsPrivate;

class ORLIX_DEVICE_EXPORT CPumpSiUnits
{
public:
    // ml, ml/min, ml/s, ml/s.
    CPumpSiUnits();
    virtual ~CPumpSiUnits();
    CPumpSiUnits(const CPumpSiUnits&) = delete;
    CPumpSiUnits& operator=(const CPumpSiUnits&) = delete;

    // Inverses divide by the forward conversion of 1, so a linear derived
    // converter overrides only the forward ones.
    virtual double deviceToVolumeUnit(double x) const;
    virtual double deviceToFlowUnit(double x) const;
    virtual double deviceToFlowAccelerationUnit(double x) const;
    virtual double deviceToFlowDecelerationUnit(double x) const;
    virtual double volumeToDeviceUnit(double v) const;
    virtual double flowToDeviceUnit(double f) const;
    virtual double flowAccelerationToDeviceUnit(double a) const;
    virtual double flowDecelerationToDeviceUnit(double a) const;

    const SiUnits::CUnit& volumeUnit() const;
    const SiUnits::CUnit& flowUnit() const;
    const SiUnits::CUnit& flowAccelerationUnit() const;
    const SiUnits::CUnit& flowDecelerationUnit() const;
    // Stored as given; no value is converted. Rate units need a positive
    // time base (std::invalid_argument otherwise).
    void setVolumeUnit(const SiUnits::CUnit& unit);
    void setFlowUnit(const SiUnits::CUnit& unit);
    void setFlowAccelerationUnit(const SiUnits::CUnit& unit);
    void setFlowDecelerationUnit(const SiUnits::CUnit& unit);
    // Both the flow acceleration and the flow deceleration unit.
    void setFlowChangeRateUnit(const SiUnits::CUnit& unit);
    // The flow unit's prefix and numerator per second.
    SiUnits::CUnit adequateFlowChangeRateUnit() const;

protected:
    explicit CPumpSiUnits(CPumpSiUnitsPrivate* d);

    CPumpSiUnitsPrivate* d_func() { return d_ptr.get(); }
    const CPumpSiUnitsPrivate* d_func() const { return d_ptr.get(); }

private:
    std::unique_ptr<CPumpSiUnitsPrivate> d_ptr;
};

} // namespace Orx
