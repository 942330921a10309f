// The unit converter of the CiA 434 pumps: the pump's SI units against the
// device units the pump reports (volume, flow and its ramps), converted by
// power-of-ten prefix and time base.
#pragma once

#include "orlix/common/SiUnits.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Orx {

class ORLIX_CANOPEN_EXPORT CDS434PumpSiUnits : public CPumpSiUnits
{
public:
    // SI units ml, ml/min, ml/s, ml/s; device units (0, 1, 1) until set.
    CDS434PumpSiUnits();
    ~CDS434PumpSiUnits() override;

    double deviceToVolumeUnit(double x) const override;
    double deviceToFlowUnit(double x) const override;
    double deviceToFlowAccelerationUnit(double x) const override;
    double deviceToFlowDecelerationUnit(double x) const override;
    double volumeToDeviceUnit(double v) const override;
    double flowToDeviceUnit(double f) const override;
    double flowAccelerationToDeviceUnit(double a) const override;
    double flowDecelerationToDeviceUnit(double a) const override;

    virtual void setDeviceVolumeUnit(const SiUnits::CUnit& unit);
    virtual void setDeviceFlowUnit(const SiUnits::CUnit& unit);
    virtual void setDeviceFlowAccelerationUnit(const SiUnits::CUnit& unit);
    virtual void setDeviceFlowDecelerationUnit(const SiUnits::CUnit& unit);
    // Both ramp units.
    virtual void setDeviceFlowChangeRateUnit(const SiUnits::CUnit& unit);
    virtual SiUnits::CUnit deviceVolumeUnit() const;
    virtual SiUnits::CUnit deviceFlowUnit() const;
    virtual SiUnits::CUnit deviceFlowAccelerationUnit() const;
    virtual SiUnits::CUnit deviceFlowDecelerationUnit() const;
};

} // namespace Orx
