// A Pt100 read through an analog input of a Brema module: the unscaled value
// is the module's raw 15-bit reading (0 to 32767 for 0 to 5 V).
#pragma once

#include "orlix/common/Pt100Scaling.h"
#include "orlix/common/orlix_common_export.h"

namespace Orx {

class ORLIX_COMMON_EXPORT CBremaPt100Scaling : public CPt100Scaling
{
public:
    CBremaPt100Scaling() = default;
    CBremaPt100Scaling(const CBremaPt100Scaling& other) = default;
    CBremaPt100Scaling(CBremaPt100Scaling&& other) = default;
    CBremaPt100Scaling& operator=(const CBremaPt100Scaling& other) = default;
    CBremaPt100Scaling& operator=(CBremaPt100Scaling&& other) = default;
    ~CBremaPt100Scaling() override;

    // Raw reading to temperature (deg C).
    double getScaledValue(double raw) const override;
    // Temperature (deg C) to the nearest whole raw reading.
    double getUnscaledValue(double temperature) const override;
};

} // namespace Orx
