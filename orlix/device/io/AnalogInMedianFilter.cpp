/*
 * Suppresses short spikes in a raw signal by returning the middle of the most recent values. Each
 * call overwrites the oldest entry of a ring buffer, sorts a copy and picks a fixed index.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/AnalogInMedianFilter.h"

#include <algorithm>

namespace Orx {

CAnalogInMedianFilter::CAnalogInMedianFilter(std::uint64_t windowSize)
    : m_windowSize(windowSize), m_middle(static_cast<std::int32_t>(windowSize / 2))
{
    throwOnInvalidNumberOfFilterValues(windowSize);
}

CAnalogInMedianFilter::~CAnalogInMedianFilter() = default;

IAnalogInFilterInterface* CAnalogInMedianFilter::create(const boost::property_tree::ptree& filter)
{
    return new CAnalogInMedianFilter(filter.get<std::uint64_t>("<xmlattr>.Values"));
}

double CAnalogInMedianFilter::filterValue(double raw)
{
    if (m_window.size() < m_windowSize)
        m_window.assign(m_windowSize, raw);
    m_window[m_position] = raw;
    m_position = static_cast<std::int32_t>((m_position + 1) % static_cast<std::int64_t>(m_window.size()));
    // Sorting a copy keeps m_window in arrival order, which m_position relies on to find the
    // oldest value. With three values, 5 then 9 leaves 5, 9, 5, so the result is still 5; a second
    // 9 makes it 9.
    m_sorted = m_window;
    std::sort(m_sorted.begin(), m_sorted.end());
    return m_sorted[m_middle];
}

} // namespace Orx
