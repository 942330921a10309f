/*
 * Builds serial valves named after their entries and tells the base factory which type replaces
 * them when simulated.
 */
#include "orlix/driver/vici/ViciValveFactory.h"

#include "orlix/driver/vici/ViciValve.h"

namespace Orx {

CViciValveFactory::~CViciValveFactory() = default;

std::string CViciValveFactory::getTypeName() const
{
    return "Orx::CViciValve";
}

IDeviceInterface* CViciValveFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CViciValve(deviceNameFromProperties(properties));
}

// The same text as CSimViciValveFactory::getTypeName returns; change both together.
const char* CViciValveFactory::simulatedTypeName() const
{
    return "Orx::CSimViciValve";
}

} // namespace Orx
