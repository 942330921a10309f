/*
 * Turns a configuration element into a filter object. createFilter reads the type name,
 * filterFactory finds the creation function for it in a table, and that function builds the filter
 * from the same element. The table is shared by the whole process and filled by the first lookup.
 */
#include "orlix/device/io/IAnalogInFilterInterface.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/AnalogInAverageFilter.h"
#include "orlix/device/io/AnalogInMedianFilter.h"

#include <map>
#include <stdexcept>

namespace Orx {

namespace {

using FilterTable = std::map<std::string, IAnalogInFilterInterface::FactoryFunction>;

FilterTable& filterTable()
{
    // Being local to the function, the table is constructed on the first call, so it exists before
    // anyone can use it.
    static FilterTable table;
    return table;
}

} // namespace

IAnalogInFilterInterface::~IAnalogInFilterInterface() = default;

IAnalogInFilterInterface*
IAnalogInFilterInterface::createFilter(const boost::property_tree::ptree& filter)
{
    const std::string type = filter.get<std::string>("<xmlattr>.Type");
    return filterFactory(type)(filter);
}

IAnalogInFilterInterface::FactoryFunction IAnalogInFilterInterface::filterFactory(std::string type)
{
    FilterTable& table = filterTable();
    // Filled on first use, during configuration.
    if (table.empty()) {
        // A key must equal the configured type text exactly, namespace prefix included.
        table["Orx::CAnalogInAverageFilter"] = &CAnalogInAverageFilter::create;
        table["Orx::CAnalogInMedianFilter"] = &CAnalogInMedianFilter::create;
    }
    const auto it = table.find(type);
    if (it == table.end())
        throwLogged<std::invalid_argument>("std::invalid_argument",
                                           "Filter of type " + type + " does not exist in registry");
    return it->second;
}

void IAnalogInFilterInterface::throwOnInvalidNumberOfFilterValues(std::uint64_t count) const
{
    // The limit itself is allowed: 1 and 1048576 pass, 0 and 1048577 throw.
    if (count == 0 || count > MAX_FILTER_VALUES)
        throwLogged<std::invalid_argument>("std::invalid_argument",
                                           "Invalid number of filter values "
                                               + std::to_string(count));
}

} // namespace Orx
