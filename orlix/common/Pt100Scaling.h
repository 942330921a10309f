// Pt100 platinum resistance thermometer: scaled value in degrees Celsius,
// unscaled value the resistance in ohm (Callendar-Van Dusen, R0 = 100 ohm).
#pragma once

#include "orlix/common/ScalingInterface.h"
#include "orlix/common/orlix_common_export.h"

namespace Orx {

class ORLIX_COMMON_EXPORT CPt100Scaling : public IScalingInterface
{
public:
    // Copies and moves take the active flag; the copy's signal is its own.
    CPt100Scaling() = default;
    CPt100Scaling(const CPt100Scaling& other) = default;
    CPt100Scaling(CPt100Scaling&& other) = default;
    CPt100Scaling& operator=(const CPt100Scaling& other) = default;
    CPt100Scaling& operator=(CPt100Scaling&& other) = default;
    ~CPt100Scaling() override;

    // Resistance (ohm) to temperature (deg C). Above about 758 ohm the result
    // is not-a-number.
    double getScaledValue(double resistance) const override;
    // Temperature (deg C) to resistance (ohm).
    double getUnscaledValue(double temperature) const override;
};

} // namespace Orx
