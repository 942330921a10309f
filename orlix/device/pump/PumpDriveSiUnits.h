// The unit converter of a pump moved by an axis: pump volumes and flows to
// the drive axis's client units (millimetres of piston stroke, revolutions of
// a rotor) through the container's millilitres per position unit, which is
// read at every call, so a new syringe or tube applies at once.
#pragma once

#include "orlix/device/orlix_device_export.h"
#include "orlix/device/pump/PumpSiUnits.h"

namespace Orx {

class IPumpWithDrive;
class CPumpDriveSiUnitsPrivate;

class ORLIX_DEVICE_EXPORT CPumpDriveSiUnits : public CPumpSiUnits
{
public:
    // pump must be a pump with a container; its drive's converter is kept.
    explicit CPumpDriveSiUnits(IPumpWithDrive* pump);
    ~CPumpDriveSiUnits() override;

    double deviceToVolumeUnit(double x) const override;
    double deviceToFlowUnit(double x) const override;
    double deviceToFlowAccelerationUnit(double x) const override;
    double deviceToFlowDecelerationUnit(double x) const override;
    double volumeToDeviceUnit(double v) const override;
    double flowToDeviceUnit(double f) const override;
    double flowAccelerationToDeviceUnit(double a) const override;
    double flowDecelerationToDeviceUnit(double a) const override;

private:
    // Millilitres per drive position unit.
    double milliLitersPerPositionUnit() const;
    const CPumpDriveSiUnitsPrivate* d() const;
};

} // namespace Orx
