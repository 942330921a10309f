/*
 * Turns doubles into signed 16-bit numbers by rounding first and checking the rounded value, so
 * the final casts cannot overflow.
 */
#include "orlix/driver/canopen/Controller/ControllerValueRange_p.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"

#include <cmath>

namespace Orx {
namespace ControllerValueRange {

namespace {
constexpr double SHORT_MIN = -32768.0;
constexpr double SHORT_MAX = 32767.0;
} // namespace

short manualValue(double v)
{
    const double truncated = std::trunc(v);
    // Negated because comparisons with NaN are false, which refuses NaN as well. 32767.9 truncates
    // to 32767 and passes; 32768 is refused.
    if (!(truncated >= SHORT_MIN && truncated <= SHORT_MAX))
        throwLoggedRange<COutOfRangeException>("COutOfRangeException", SHORT_MIN, v, SHORT_MAX,
                                               "Manual control value out of range.");
    return static_cast<short>(truncated);
}

short setPointTenths(double v)
{
    // Halves round upward, below zero too: 21.25 gives 213, -21.25 gives -212.
    const double tenths = std::floor(v * 10.0 + 0.5);
    if (!(tenths >= SHORT_MIN && tenths <= SHORT_MAX))
        throwLoggedRange<COutOfRangeException>("COutOfRangeException", SHORT_MIN / 10.0, v, SHORT_MAX / 10.0,
                                               "Set point out of range.");
    return static_cast<short>(tenths);
}

} // namespace ControllerValueRange
} // namespace Orx
