/*
 * Maps the configuration type name to a new pump device, named from its properties, and returns it
 * as a raw pointer.
 */
#include "orlix/device/pump/DuofluxPumpFactory.h"

#include "orlix/device/pump/DuofluxPump.h"

namespace Orx {

std::string CDuofluxPumpFactory::getTypeName() const
{
    return "Orx::CDuofluxPump";
}

IDeviceInterface* CDuofluxPumpFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CDuofluxPump(deviceNameFromProperties(properties));
}

} // namespace Orx
