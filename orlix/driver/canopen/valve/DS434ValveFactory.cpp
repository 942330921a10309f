/*
 * Creates valves for configuration elements of the type name below, named from the element's
 * properties; setting properties and connecting happen later.
 */
#include "orlix/driver/canopen/valve/DS434ValveFactory.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/valve/DS434Valve.h"

namespace Orx {

std::string CDS434ValveFactory::getTypeName() const
{
    return "Orx::CDS434Valve";
}

IDeviceInterface* CDS434ValveFactory::createObjectImpl(const boost::property_tree::ptree& element)
{
    return new CDS434Valve(deviceNameFromProperties(element));
}

} // namespace Orx
