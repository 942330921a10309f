// A control value as the whole percentage of a PWM duty cycle.
#pragma once

namespace Orx {

// Truncated toward zero (49.9 gives 49) within [0, 100]: a negative value or
// NaN gives 0, anything from 100 on gives 100. Converting a value outside
// the range of unsigned would be undefined.
inline unsigned int pwmDutyCycle(double controlValue)
{
    if (!(controlValue > 0.0))
        return 0;
    if (controlValue >= 100.0)
        return 100;
    return static_cast<unsigned int>(controlValue);
}

} // namespace Orx
