// Moving average over the last N raw values. The sum is kept in single
// precision and updated incrementally, never recomputed from the window, so
// long runs show single-precision rounding; recorded data depend on that.
#pragma once

#include "orlix/device/io/IAnalogInFilterInterface.h"
#include "orlix/device/orlix_device_export.h"

#include <cstdint>
#include <vector>

namespace Orx {

class ORLIX_DEVICE_EXPORT CAnalogInAverageFilter : public IAnalogInFilterInterface
{
public:
    // A size of 0 or above MAX_FILTER_VALUES throws std::invalid_argument.
    explicit CAnalogInAverageFilter(std::uint64_t windowSize);
    ~CAnalogInAverageFilter() override;

    double filterValue(double raw) override;

    // Factory of the filter table: reads "<xmlattr>.Values".
    static IAnalogInFilterInterface* create(const boost::property_tree::ptree& filter);

private:
    std::uint64_t m_windowSize;
    // Allocated at the first value.
    std::vector<double> m_window;
    std::int32_t m_position = 0;
    float m_sum = 0.0f;
};

} // namespace Orx
