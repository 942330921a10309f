// A peristaltic pump on a Nanotec SMC axis: the device layer's peristaltic
// pump, with the drive's units in revolutions per second and the drive's own
// velocity ramps (6048h, 6049h) in its dosage time. The drive must be a
// CiA 402 axis on an SMC drive; any other axis is refused when the pump is
// made.
#pragma once

#include "orlix/device/AbstractPeristalticPumpFactory.h"
#include "orlix/device/pump/PeristalticPump.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <atomic>
#include <string>

namespace Orx {

class ORLIX_CANOPEN_EXPORT CSmcPeristalticPump : public CPeristalticPump
{
public:
    // Throws CConfigurationException naming the pump when drive is not a
    // CiA 402 axis on a Nanotec SMC drive.
    CSmcPeristalticPump(IAxisInterface* drive, const std::string& name);
    ~CSmcPeristalticPump() override;

    // Reads the ramps, makes the present position home, then the pump's
    // connect. A delta time of 0 throws CDeviceAccessException 515.
    void connectToDevice() override;

    // Velocity change per time unit, drive units; 0 before connect.
    double driveAcceleration() const;
    double driveDeceleration() const;

protected:
    // The trapezoid of the drive's ramps, less 120 ms.
    double calcDosageDurationMsecs(double volume, double flow) override;

private:
    static IAxisInterface* smcDrive(IAxisInterface* drive, const std::string& name);
    double readRamp(unsigned short index);

    std::atomic<double> m_acceleration{0.0};
    std::atomic<double> m_deceleration{0.0};
};

// "Orx::CSmcPeristalticPump"; marked "Simulated" it is the device layer's
// "Orx::CPeristalticPump".
class ORLIX_CANOPEN_EXPORT CSmcPeristalticPumpFactory : public CAbstractPeristalticPumpFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
