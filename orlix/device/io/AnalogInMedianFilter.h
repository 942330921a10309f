// Moving median over the last N raw values; for even N the upper of the two
// middle values. The window starts filled with the first value.
#pragma once

#include "orlix/device/io/IAnalogInFilterInterface.h"
#include "orlix/device/orlix_device_export.h"

#include <cstdint>
#include <vector>

namespace Orx {

class ORLIX_DEVICE_EXPORT CAnalogInMedianFilter : public IAnalogInFilterInterface
{
public:
    // A size of 0 or above MAX_FILTER_VALUES throws std::invalid_argument.
    explicit CAnalogInMedianFilter(std::uint64_t windowSize);
    ~CAnalogInMedianFilter() override;

    double filterValue(double raw) override;

    // Factory of the filter table: reads "<xmlattr>.Values".
    static IAnalogInFilterInterface* create(const boost::property_tree::ptree& filter);

private:
    std::uint64_t m_windowSize;
    std::int32_t m_position = 0;
    std::int32_t m_middle;
    // Both allocated at the first value.
    std::vector<double> m_window;
    std::vector<double> m_sorted;
};

} // namespace Orx
