// Filters that every analog input value passes before it is scaled: a
// stateful object that takes the next raw value and returns the filtered one.
// Configuration names a filter type and its window size in the channel's
// "Filter" element; the types are kept in one process-wide table.
#pragma once

#include "orlix/device/orlix_device_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>
#include <string>

namespace Orx {

class ORLIX_DEVICE_EXPORT IAnalogInFilterInterface
{
public:
    using FactoryFunction = IAnalogInFilterInterface* (*)(const boost::property_tree::ptree&);

    // The largest window a filter accepts; beyond it a moving filter makes no
    // sense and its window could not sensibly be allocated.
    static constexpr std::uint64_t MAX_FILTER_VALUES = 1u << 20;

    IAnalogInFilterInterface() = default;
    IAnalogInFilterInterface(const IAnalogInFilterInterface&) {}
    IAnalogInFilterInterface& operator=(const IAnalogInFilterInterface&) { return *this; }
    virtual ~IAnalogInFilterInterface();

    // Consumes one raw value and returns the filtered value.
    virtual double filterValue(double raw) = 0;

    // Builds the filter that the element's "<xmlattr>.Type" names with the
    // window size "<xmlattr>.Values"; the caller owns it. Unknown types and
    // invalid sizes throw std::invalid_argument (logged first); missing or
    // unreadable keys throw the property tree's error.
    static IAnalogInFilterInterface* createFilter(const boost::property_tree::ptree& filter);
    // Throws std::invalid_argument "Filter of type <type> does not exist in registry".
    static FactoryFunction filterFactory(std::string type);

protected:
    // Throws std::invalid_argument "Invalid number of filter values <count>"
    // for 0 and for more than MAX_FILTER_VALUES.
    void throwOnInvalidNumberOfFilterValues(std::uint64_t count) const;
};

} // namespace Orx
