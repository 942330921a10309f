// NTC thermistor of 10 kohm at 25 deg C: scaled value in degrees Celsius,
// unscaled value the resistance in ohm, interpolated in a fixed table from
// -40 to 125 deg C in steps of 5 and clamped to that range.
#pragma once

#include "orlix/common/ScalingInterface.h"
#include "orlix/common/orlix_common_export.h"

#include <array>
#include <cstdint>

namespace Orx {

class ORLIX_COMMON_EXPORT CNTC10KScaling : public IScalingInterface
{
public:
    CNTC10KScaling();
    CNTC10KScaling(const CNTC10KScaling& other) = default;
    CNTC10KScaling(CNTC10KScaling&& other) = default;
    CNTC10KScaling& operator=(const CNTC10KScaling& other) = default;
    CNTC10KScaling& operator=(CNTC10KScaling&& other) = default;
    ~CNTC10KScaling() override;

    // Resistance (ohm) to temperature (deg C).
    double getScaledValue(double resistance) const override;
    // Temperature (deg C) to resistance (ohm).
    double getUnscaledValue(double temperature) const override;

private:
    double temperatureAt(int index) const { return m_minTemperature + m_step * index; }

    std::array<double, 34> m_resistance;  // ohm at m_minTemperature + m_step * i, falling
    std::uint16_t m_step;                 // deg C
    double m_minTemperature;              // deg C
    double m_maxTemperature;              // deg C
};

} // namespace Orx
