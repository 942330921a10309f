// The unit converter of one axis: client lengths and angles to drive
// revolutions, revolutions to device units, and back. Rates carry a time
// base; a unit with code 0 is the drive's own and passes through unchanged.
#pragma once

#include "orlix/common/SiUnits.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class IAxisInterface;

class ORLIX_DEVICE_EXPORT CAxisSiUnits
{
public:
    // Units start as mm, mm/s and mm/s². The factors must be finite and
    // positive (std::invalid_argument otherwise); the axis may be null, then
    // linear units use the default 1000 revolutions per metre.
    CAxisSiUnits(IAxisInterface* axis, double devPosUnitsPerRevolution,
                 double devVelocityUnitsPerRPM, double devAccelUnitsPerRevPerSquareSecond);
    virtual ~CAxisSiUnits();

    const SiUnits::CUnit& positionUnit() const { return m_positionUnit; }
    const SiUnits::CUnit& velocityUnit() const { return m_velocityUnit; }
    const SiUnits::CUnit& accelerationUnit() const { return m_accelerationUnit; }
    // Rate units need a positive time base unless they are the native unit
    // (std::invalid_argument otherwise).
    void setPositionUnit(const SiUnits::CUnit& unit);
    void setVelocityUnit(const SiUnits::CUnit& unit);
    void setAccelerationUnit(const SiUnits::CUnit& unit);

    double devPosUnitsPerRevolution() const { return m_devPosUnitsPerRevolution; }
    double devVelocityUnitsPerRPM() const { return m_devVelocityUnitsPerRPM; }
    double devAccelUnitsPerRevPerSquareSecond() const
    {
        return m_devAccelUnitsPerRevPerSquareSecond;
    }
    // Finite and positive, else std::invalid_argument and nothing changes.
    void setDevPosUnitsPerRevolution(double factor);
    void setDevVelocityUnitsPerRPM(double factor);
    void setDevAccelUnitsPerRevPerSquareSecond(double factor);

    // Into device units, from the axis's unit or from the given one.
    double toDevicePositionUnit(double x) const;
    double toDevicePositionUnit(double x, const SiUnits::CUnit& unit) const;
    double toDeviceVelocityUnit(double x) const;
    double toDeviceVelocityUnit(double x, const SiUnits::CUnit& unit) const;
    double toDeviceAccelerationUnit(double x) const;
    double toDeviceAccelerationUnit(double x, const SiUnits::CUnit& unit) const;

    // From device units, into the axis's unit or into the given one.
    double toPositionUnit(double x) const;
    double toPositionUnit(double x, const SiUnits::CUnit& unit) const;
    double toVelocityUnit(double x) const;
    double toVelocityUnit(double x, const SiUnits::CUnit& unit) const;
    double toAccelerationUnit(double x) const;
    double toAccelerationUnit(double x, const SiUnits::CUnit& unit) const;

    // From the axis's unit into the given one, through device units.
    double positionUnitToSiUnit(double x, const SiUnits::CUnit& unit) const;
    double velocityUnitToSiUnit(double x, const SiUnits::CUnit& unit) const;
    double accelerationUnitToSiUnit(double x, const SiUnits::CUnit& unit) const;
    // From the given unit into the axis's one, through device units.
    double siUnitToPositionUnit(double x, const SiUnits::CUnit& unit) const;
    double siUnitToVelocityUnit(double x, const SiUnits::CUnit& unit) const;
    double siUnitToAccelerationUnit(double x, const SiUnits::CUnit& unit) const;

protected:
    double toRevolutions(double x, const SiUnits::CUnit& unit) const;
    double toSiDistance(double revolutions, const SiUnits::CUnit& unit) const;
    static bool isDeviceNativeUnit(const SiUnits::CUnit& unit);

private:
    double revolutionsPerMeter() const;

    IAxisInterface* m_axis;
    SiUnits::CUnit m_positionUnit;
    SiUnits::CUnit m_velocityUnit;
    SiUnits::CUnit m_accelerationUnit;
    double m_devPosUnitsPerRevolution;
    double m_devVelocityUnitsPerRPM;
    double m_devAccelUnitsPerRevPerSquareSecond;
};

} // namespace Orx
