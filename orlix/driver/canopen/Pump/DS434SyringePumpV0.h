// A CiA 434 syringe pump with the older firmware: pumping is bit 0 of 2082h
// sub 0, the state automaton goes through Non-operating and Interrupted,
// there is no position counter and no I/O, and the flow-ramp limits come
// from the configured axis acceleration.
#pragma once

#include "orlix/driver/canopen/Pump/DS434SyringePumpBase.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Zub {
namespace DS434Pump {
class CSyringePumpDeviceV0;
}
} // namespace Zub

namespace Orx {

class ORLIX_CANOPEN_EXPORT CDS434SyringePumpV0 : public CDS434SyringePumpBase
{
public:
    CDS434SyringePumpV0(Zub::DS434Pump::CSyringePumpDeviceV0* device, const boost::property_tree::ptree& properties);
    ~CDS434SyringePumpV0() override;

    // Warns that the ramp has no effect, then writes it.
    void setFlowProfile(double acceleration, double deceleration) override;
    bool isPumping() override;
    // From the maximum axis acceleration; the minimum is the maximum.
    double maximumFlowAcceleration() override;
    double minimumFlowAcceleration() override;
    // To Idle from Error, then enabled again.
    void clearFault() override;
    // Non-operating, then Direct execution.
    void enable() override;
    // Nothing in Idle; else Interrupted, then Idle.
    void disable() override;
    void calibrate(double flow) override;
    bool isCalibrationFinished() override;
    // On a connected bus: disabled, Config for the syringe parameters, Idle,
    // enabled, the limits again; then stored.
    void setSyringe(const CSyringe& syringe) override;
    bool isReferencedToHome() override;
    // Not offered by this firmware: warn only.
    void restorePositionCounter(int counter) override;
    long long readPositionCounter() override;

    double minimumAxisAcceleration() const;
    double maximumAxisAcceleration() const;

protected:
    int profileDose(bool absolute, int volume, int flow) override;
    void readDeviceUnits() override;
    unsigned int steepestFlowAcceleration() override;
    unsigned short syringeMaximumVolumeObject() const override;
    void readOwnProperties(const boost::property_tree::ptree& properties) override;

private:
    Zub::DS434Pump::CSyringePumpDeviceV0* pumpProfile() const;
    // The device flow acceleration of the maximum axis acceleration.
    double axisFlowAcceleration();
};

} // namespace Orx
