// Tolerances of the pump classes' volume, flow and fill-level checks.
#pragma once

#include <algorithm>
#include <cmath>

namespace Orx {
namespace PumpTolerance {

// Relative part of a value that a comparison still takes as equal.
constexpr double kRelativeTolerance = 1e-5;
// Millilitres by which a fill level may stray from its bounds.
constexpr double kLevelTolerance = 0.001;

// a is greater than b beyond the relative tolerance.
inline bool exceeds(double a, double b)
{
    return a - b > kRelativeTolerance * std::max(std::fabs(a), std::fabs(b));
}

} // namespace PumpTolerance
} // namespace Orx
