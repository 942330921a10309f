// The simulated classic pump axis: the simulation's axis that, with
// "ReadAxisConfigFromDevice", takes the limits and unit factors a real
// classic pump axis reads from its drive (one revolution is one millimetre of
// plunger travel), so a simulated syringe pump on it doses in millimetres.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "orlix/driver/sim/Axis/SimAxis.h"
#include "orlix/driver/sim/SimDeviceFactory.h"

#include <string>

namespace Orx {

class ORLIX_CANOPEN_EXPORT CVantisSimAxis : public CSimAxis
{
public:
    explicit CVantisSimAxis(const std::string& name);
    ~CVantisSimAxis() override;

    // The simulated axis's keys; then either the fixed pump-axis values
    // ("ReadAxisConfigFromDevice" true) or "ValveInstalled".
    void setProperties(const boost::property_tree::ptree& properties) override;

    bool isValveInstalled() const;
};

// "Vantis::CVantisSimAxis" on the bus "SimulatedBus".
class ORLIX_CANOPEN_EXPORT CVantisSimAxisFactory : public CSimDeviceFactory
{
public:
    ~CVantisSimAxisFactory() override;
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createSimDevice(const std::string& name) const override;
};

} // namespace Orx
