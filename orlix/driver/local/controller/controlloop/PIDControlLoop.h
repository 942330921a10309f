// Discrete PID loop: derivative action on the actual value (a setpoint step
// gives no derivative kick) with a limit on its magnitude, output limits, and
// back-calculation anti-windup of the integral through the tracking time Tt.
// A gain change can be bumpless: the integral absorbs the step the new gain
// would cause in the proportional term.
#pragma once

#include "orlix/driver/local/controller/common/IControlLoop.h"
#include "orlix/driver/local/controller/controlloop/PIDParameters.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

class ORLIX_LOCAL_EXPORT CPIDControlLoop : public IControlLoop
{
public:
    // Disabled, with an all-zero parameter set (a 20 ms period).
    CPIDControlLoop();
    // The "ControlLoop" element: "Enabled" (required), "BumplessParameterChange"
    // (optional, true) and the "PIDParam" element; starts at its Setpoint.
    explicit CPIDControlLoop(const boost::property_tree::ptree& properties);
    ~CPIDControlLoop() override;

    // Disabling also clears P, I and D.
    void setEnabled(bool enabled) override;

protected:
    void calculateOutput() override;

public:
    // Clears P, I and D first; enabling and setManualMode come through here.
    void writeFixedControlValue(double value) override;
    // At least 20 ms.
    int sampleTime_ms() const override;
    std::string getTypeName() const override;
    // Any set of ten finite values with a sample time inside int; the loop's
    // copy is never immutable. std::invalid_argument (logged) otherwise, with
    // "Parameters is not of type Orx::CPIDParameters" for another size.
    void setParameters(const CControlParameters& parameters) override;
    // The loop's own set, without the lock.
    CControlParameters& controlParameters() override;
    // The input read afresh (NaN without input).
    double actualValue() const override;

    // A copy of the set, without the lock.
    CPIDParameters parameters() const;
    double proportionalControlValue() const;
    double integralControlValue() const;
    double derivativeControlValue() const;
};

} // namespace Orx
