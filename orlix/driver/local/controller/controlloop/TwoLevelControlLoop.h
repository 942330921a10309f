// On/off loop with hysteresis: the control value is U_Up or U_Down and
// switches when the actual value leaves the band [w - lower offset,
// w + upper offset] around the setpoint w. It writes only when it switches.
#pragma once

#include "orlix/driver/local/controller/common/IControlLoop.h"
#include "orlix/driver/local/controller/controlloop/TwoLevelParameters.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

class ORLIX_LOCAL_EXPORT CTwoLevelControlLoop : public IControlLoop
{
public:
    // The "ControlLoop" element: "Parameters.<xmlattr>." SampleTime_ms (int,
    // not negative), Setpoint, LowerThreshold, UpperThreshold, U_Up and
    // U_Down (int), U_Disabled, all required. Starts disabled, at U_Disabled.
    explicit CTwoLevelControlLoop(const boost::property_tree::ptree& properties);
    ~CTwoLevelControlLoop() override;

protected:
    void calculateOutput() override;

public:
    int sampleTime_ms() const override;
    std::string getTypeName() const override;
    // A CTwoLevelParameters of at least seven finite values and a sample time
    // of 0 up to the int range; std::invalid_argument (logged) otherwise.
    // Takes effect at the next cycle and writes nothing.
    void setParameters(const CControlParameters& parameters) override;
    void setParameters(const CTwoLevelParameters& parameters);
    CControlParameters& controlParameters() override;
    double actualValue() const override;

    // A copy of the set, without the lock.
    CTwoLevelParameters parameters() const;
};

} // namespace Orx
