// Passes its setpoint to its output while the actual value stays within its
// limits, and DisabledU as soon as it leaves them ("tripped"). It passes the
// setpoint again only once the actual value is back inside both limits by
// more than the threshold. Behind another loop it forwards that loop's
// control value and cuts it off while its own input is out of range.
#pragma once

#include "orlix/driver/local/controller/common/IControlLoop.h"
#include "orlix/driver/local/controller/controlloop/ConditionalParameters.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

class ORLIX_LOCAL_EXPORT CConditionalControlLoop : public IControlLoop
{
public:
    // The "ControlLoop" element: "Parameters.<xmlattr>." SampleTime_ms (int,
    // not negative), Setpoint, U_Disabled (int) required; UpperLimit,
    // LowerLimit (NoLimit) and Threshold (0) optional. Starts disabled.
    explicit CConditionalControlLoop(const boost::property_tree::ptree& properties);
    ~CConditionalControlLoop() override;

protected:
    void calculateOutput() override;

public:
    int sampleTime_ms() const override;
    std::string getTypeName() const override;
    // A CConditionalParameters of at least eight finite values and a sample
    // time of 0 up to the int range; std::invalid_argument (logged)
    // otherwise. The tripped state stays as it is.
    void setParameters(const CControlParameters& parameters) override;
    void setParameters(const CConditionalParameters& parameters);
    CControlParameters& controlParameters() override;
    double actualValue() const override;

    // A copy of the set, under the lock.
    CConditionalParameters parameters() const;

private:
    bool valueOutOfRange(double actualValue) const;
    bool valueReenteredRange(double actualValue) const;
};

} // namespace Orx
