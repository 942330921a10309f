#include "orlix/common/Pt100Scaling.h"

#include <cmath>

namespace Orx {

CPt100Scaling::~CPt100Scaling() = default;

double CPt100Scaling::getScaledValue(double resistance) const
{
    if (!isActive())
        return resistance;
    const double r = resistance;
    if (r >= 100.0) {
        // Exact inverse of the quadratic branch of getUnscaledValue:
        // 3367.82... = 0.390802 / (2 * 5.802e-5), 11342221.25... its square.
        return 3367.821440882454 - std::sqrt(11342221.257667571 - (r - 100.0) / 5.802e-5);
    }
    // Below 0 deg C a cubic fit, not the exact inverse of the cubic branch.
    return 0.0024984 * r * r - 5.67e-6 * r * r * r + 2.22764 * r - 242.078;
}

double CPt100Scaling::getUnscaledValue(double temperature) const
{
    if (!isActive())
        return temperature;
    const double t = temperature;
    if (t >= 0.0)
        return 100.0 + 0.390802 * t - 5.802e-5 * t * t;
    return 100.0 + 0.390802 * t - (5.802e-5 * t * t + 4.2735e-10 * (t - 100.0) * t * t * t);
}

} // namespace Orx
