// The simulated fourth-generation pump axis: the simulation's axis with the
// pump's force monitoring, whose channels the configuration puts on any I/O
// device (usually a simulated one). Moves pass the same guards as on the
// real axis.
#pragma once

#include "orlix/driver/canopen/Pump/IVantis4AxisInterface.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "orlix/driver/sim/Axis/SimAxis.h"

#include <string>

namespace Orx {

class ORLIX_CANOPEN_EXPORT CVantis4SimAxis : public IVantis4AxisInterface, public CSimAxis
{
public:
    explicit CVantis4SimAxis(const std::string& name);
    ~CVantis4SimAxis() override;

    // The simulated axis's keys, then "ForceLimitOutput.<xmlattr>.Max_kN".
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Bus check, the five channels with the LED on, then monitoring on.
    void connectToDevice() override;

    void moveToPos(double position, double velocity) override;
    void moveDistance(double distance, double velocity) override;
    void moveWithVelocity(double velocity) override;

    // Id 0 switches force monitoring (on for every value but 0); the others
    // are refused by the device base.
    void setDeviceProperty(int id, double value) override;
    double deviceProperty(int id) const override;

    // The axis's device; also settles the name shared with the force interface.
    IDeviceInterface* device() override;
};

} // namespace Orx
