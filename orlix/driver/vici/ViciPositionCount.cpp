/*
 * Reads the position count that both valve classes store in setProperties and lets through only 1
 * to 99, so toggle can divide by it.
 */
#include "orlix/driver/vici/ViciPositionCount.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"

#include <string>

namespace Orx {
namespace Vici {

int positionCountOf(const boost::property_tree::ptree& properties)
{
    const int count = properties.get<int>("NumberOfPositions");
    if (count < 1)
        throwLogged<CConfigurationException>(
            "CConfigurationException",
            "NumberOfPositions must be at least 1, not " + std::to_string(count));
    // The key is fetched again as text so that the error can quote the entry's own wording, for
    // example 100.
    if (count > MaximumPositionCount)
        ConfigurationKey::refuseValue("NumberOfPositions", properties.get<std::string>("NumberOfPositions"),
                                      ConfigurationKey::integerRangeText(1, MaximumPositionCount));
    return count;
}

} // namespace Vici
} // namespace Orx
