/*
 * Converts between resistance and temperature by linear interpolation between neighbouring table
 * entries, whose temperatures follow from their index. Both directions pass the value through
 * while the scaling is inactive and clamp at the table ends.
 */
#include "orlix/common/NTC10KScaling.h"

#include <cmath>
#include <limits>

namespace Orx {

namespace {
// Must fall strictly, as the search and the slopes rely on it. Entry 13, 10000 ohm, belongs to -40
// + 5 * 13 = 25 deg C.
constexpr std::array<double, 34> kResistanceTable = {
    205200, 154800, 117900, 90690, 70370, 55070, 43440, 34530, 27640, 22270, 18060, 14740,
    12110,  10000,  8309,   6941,  5828,  4916,  4165,  3543,  3027,  2595,  2233,  1929,
    1672,   1451,   1261,   1097,  956.3, 835.7, 731.7, 642.1, 565.0, 498.6};
constexpr int kLast = static_cast<int>(kResistanceTable.size()) - 1;
} // namespace

CNTC10KScaling::CNTC10KScaling()
    : m_resistance(kResistanceTable), m_step(5), m_minTemperature(-40.0), m_maxTemperature(125.0)
{
}

CNTC10KScaling::~CNTC10KScaling() = default;

double CNTC10KScaling::getScaledValue(double resistance) const
{
    if (!isActive())
        return resistance;
    const double r = resistance;
    // Not-a-number fails every comparison below and would end on a table
    // entry; pass it through instead.
    if (std::isnan(r))
        return std::numeric_limits<double>::quiet_NaN();
    if (r >= m_resistance[0])
        return m_minTemperature;
    if (r <= m_resistance[kLast])
        return m_maxTemperature;

    // Bisection over the falling table.
    int lo = 0;
    int hi = kLast;
    // For r = 9000 the loop ends with hi = 13 (10000 ohm) and lo = 14 (8309 ohm); the line between
    // them gives 30 - 5 / 1691 * 691, about 27.96 deg C.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (r < m_resistance[mid])
            lo = mid + 1;
        else if (r > m_resistance[mid])
            hi = mid - 1;
        else
            return temperatureAt(mid);
    }
    // Now m_resistance[hi] > r > m_resistance[lo], hi = lo - 1.
    const double slope = (temperatureAt(hi) - temperatureAt(lo)) / (m_resistance[hi] - m_resistance[lo]);
    return temperatureAt(lo) - slope * m_resistance[lo] + slope * r;
}

double CNTC10KScaling::getUnscaledValue(double temperature) const
{
    if (!isActive())
        return temperature;
    const double t = temperature;
    if (std::isnan(t))
        return std::numeric_limits<double>::quiet_NaN();
    if (t >= m_maxTemperature)
        return m_resistance[kLast];
    if (t <= m_minTemperature)
        return m_resistance[0];

    int i = static_cast<int>((t - m_minTemperature) / m_step);
    // Just below the maximum the quotient may round up to the last entry.
    if (i >= kLast)
        i = kLast - 1;
    // Multiples of the step are table points only because the minimum, -40, is itself a multiple
    // of 5.
    if (std::fmod(t, static_cast<double>(m_step)) == 0.0)
        return m_resistance[i];
    const double a =
        (temperatureAt(i) - temperatureAt(i + 1)) / (m_resistance[i] - m_resistance[i + 1]);
    // For 27.5 deg C, i is 13 and the result 8309 + 2.5 * 1691 / 5 = 9154.5 ohm.
    return m_resistance[i + 1] + (t - temperatureAt(i + 1)) / a;
}

} // namespace Orx
