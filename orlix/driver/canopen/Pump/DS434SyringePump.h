// A syringe pump whose own firmware implements the CiA 434 pump profile: it
// doses by itself, the driver converts volumes and flows into the device's
// units and steers the profile's state automaton. Its inputs and outputs
// are offered as the I/O devices "<pump>AnalogIn", "<pump>DigitalIn" and
// "<pump>DigitalOut".
#pragma once

#include "orlix/driver/canopen/Pump/DS434SyringePumpBase.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Zub {
namespace DS434Pump {
class CSyringePumpDevice;
}
} // namespace Zub

namespace Orx {

class ORLIX_CANOPEN_EXPORT CDS434SyringePump : public CDS434SyringePumpBase
{
public:
    // Named by the element; creates the pump's three I/O devices.
    CDS434SyringePump(Zub::DS434Pump::CSyringePumpDevice* device, const boost::property_tree::ptree& properties);
    ~CDS434SyringePump() override;

    bool isPumping() override;
    double maximumFlowAcceleration() override;
    double minimumFlowAcceleration() override;
    void clearFault() override;
    void enable() override;
    void disable() override;
    void calibrate(double flow) override;
    bool isCalibrationFinished() override;
    // On a connected bus: Idle, the syringe parameters, Direct execution and
    // the limits again; then stored.
    void setSyringe(const CSyringe& syringe) override;
    bool isReferencedToHome() override;
    // Refused while pumping (code 517); leaves the pump enabled.
    void restorePositionCounter(int counter) override;
    long long readPositionCounter() override;

    Zub::DS434Pump::CSyringePumpDevice* pumpProfile() const;

protected:
    int profileDose(bool absolute, int volume, int flow) override;
    void readDeviceUnits() override;
    // The flow-ramp limits, then the others.
    void readLimitsFromDevice() override;
    unsigned int steepestFlowAcceleration() override;
    unsigned short syringeMaximumVolumeObject() const override;
    void connectProfileListeners() override;

private:
    unsigned char pumpStatus();
};

} // namespace Orx
