/*
 * Builds a valve named after its entry and not yet configured, under the type name that
 * CViciValveFactory gives for simulated entries.
 */
#include "orlix/driver/vici/SimViciValveFactory.h"

#include "orlix/driver/vici/SimViciValve.h"

namespace Orx {

CSimViciValveFactory::~CSimViciValveFactory() = default;

std::string CSimViciValveFactory::getTypeName() const
{
    return "Orx::CSimViciValve";
}

IDeviceInterface* CSimViciValveFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    return new CSimViciValve(deviceNameFromProperties(properties));
}

} // namespace Orx
