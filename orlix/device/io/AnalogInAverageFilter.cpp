/*
 * Smooths a raw signal with a ring buffer and a running sum, so after the first call the cost of a
 * value does not depend on the window size. The constructor's size check also keeps the divisor
 * and the modulus from being zero.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/AnalogInAverageFilter.h"


namespace Orx {

CAnalogInAverageFilter::CAnalogInAverageFilter(std::uint64_t windowSize) : m_windowSize(windowSize)
{
    throwOnInvalidNumberOfFilterValues(windowSize);
}

CAnalogInAverageFilter::~CAnalogInAverageFilter() = default;

IAnalogInFilterInterface* CAnalogInAverageFilter::create(const boost::property_tree::ptree& filter)
{
    return new CAnalogInAverageFilter(filter.get<std::uint64_t>("<xmlattr>.Values"));
}

double CAnalogInAverageFilter::filterValue(double raw)
{
    if (m_window.size() < m_windowSize) {
        m_window.assign(m_windowSize, raw);
        m_sum = static_cast<float>(static_cast<double>(m_windowSize) * raw);
    }
    // With four values and a first raw of 2 the sum stays 8 and the result is 2; a following 6
    // gives 8 - 2 + 6 = 12, hence 3. Narrowing to float after each step is part of the result, so
    // merging the two steps could change it.
    const float withoutOldest = static_cast<float>(static_cast<double>(m_sum) - m_window[m_position]);
    m_sum = static_cast<float>(static_cast<double>(withoutOldest) + raw);
    m_window[m_position] = raw;
    m_position = static_cast<std::int32_t>((m_position + 1) % static_cast<std::int64_t>(m_window.size()));
    return static_cast<double>(m_sum / static_cast<float>(m_windowSize));
}

} // namespace Orx
