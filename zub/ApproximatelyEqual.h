// Comparison of two measured or converted values that went through unit
// conversions: equal when they differ by at most 1e-5 of the larger
// magnitude.
#pragma once

#include <algorithm>
#include <cmath>

namespace Zub {

inline bool approximatelyEqual(double a, double b)
{
    return std::fabs(a - b) <= 1e-5 * std::max(std::fabs(a), std::fabs(b));
}

} // namespace Zub
