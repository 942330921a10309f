/*
 * Clamps planned milliseconds into the ranges a timer or a sleep accepts, so that no value outside
 * the integer's range reaches a cast.
 */
#include "orlix/device/pump/DuofluxTiming.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Orx {
namespace Duoflux {

int timerInterval(double ms)
{
    // Written as a negation so that NaN, which fails every ordering comparison, ends up here too.
    if (!(ms > 0.0))
        return 0;
    if (ms >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(ms);
}

unsigned long sleepInterval(double ms, double bound_ms)
{
    if (!std::isfinite(ms) || !(ms > 0.0))
        return 0;
    const double bound = std::isfinite(bound_ms) ? std::max(bound_ms, 0.0) : 0.0;
    return static_cast<unsigned long>(std::min(ms, bound));
}

} // namespace Duoflux
} // namespace Orx
