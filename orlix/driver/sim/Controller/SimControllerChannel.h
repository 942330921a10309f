// One control channel of the simulated controller: the values a client last
// wrote. There is no control loop: a set point is reached at once.
#pragma once

#include "orlix/driver/sim/orlix_sim_export.h"

#include <cstdint>

namespace Orx {

class ORLIX_SIM_EXPORT CSimControllerChannel
{
public:
    double getSetPoint() const { return m_SetPoint; }
    double actualValue() const { return m_ActualValue; }
    double controlValue() const { return m_ControlValue; }
    uint32_t status() const { return m_Status; }
    bool isEnabled() const { return m_Enabled; }
    bool isManualMode() const { return m_ManualMode; }

    // The process settles at once: actual and control value follow.
    void setSetPoint(double value)
    {
        m_SetPoint = value;
        m_ActualValue = value;
        m_ControlValue = value;
    }
    void setControlValue(double value) { m_ControlValue = value; }
    void setEnabled(bool enabled) { m_Enabled = enabled; }
    void setManualMode(bool manual) { m_ManualMode = manual; }

private:
    double m_SetPoint = 0.0;
    double m_ActualValue = 0.0;
    double m_ControlValue = 0.0;
    uint32_t m_Status = 0;
    bool m_Enabled = true;
    bool m_ManualMode = false;
};

} // namespace Orx
