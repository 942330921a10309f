/*
 * Decides for each configuration entry whether the real or the simulated device is built, and
 * delegates the latter to another registered factory.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/device/DeviceFactory.h"

#include <memory>

namespace Orx {

CDeviceFactory::CDeviceFactory() = default;
CDeviceFactory::CDeviceFactory(const CDeviceFactory& other) = default;
CDeviceFactory& CDeviceFactory::operator=(const CDeviceFactory& other) = default;
CDeviceFactory::~CDeviceFactory() = default;

IDeviceInterface* CDeviceFactory::createObject(const boost::property_tree::ptree& properties)
{
    if (properties.get_optional<bool>("Simulated").value_or(false))
        return createSimDevice(properties);
    return IDeviceFactory::createObject(properties);
}

IDeviceInterface* CDeviceFactory::createSimDevice(const boost::property_tree::ptree& properties)
{
    const std::shared_ptr<IDeviceFactory> simulated =
        deviceFactoryRegistry().get(simulatedTypeName());
    // The caller's tree stays unchanged. put replaces an existing "Bus" or adds a missing one, and
    // all other settings reach the substitute as they were.
    boost::property_tree::ptree entry(properties);
    entry.put("Bus", "SimulatedBus");
    // The copy still says "Simulated": the simulated factories build directly.
    return simulated->createObject(entry);
}

} // namespace Orx
