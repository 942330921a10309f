/*
 * Creates simulated devices in a fixed order: name, bare device from the derived factory,
 * configuration, then bus. A smart pointer owns the device until the bus has taken it, so a
 * failure on the way deletes it.
 */
#include "orlix/driver/sim/SimDeviceFactory.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"

#include <memory>

namespace Orx {

const std::string CSimDeviceFactory::SimulatedBusName = "SimulatedBus";

CSimDeviceFactory::~CSimDeviceFactory() = default;

IDeviceInterface* CSimDeviceFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    std::unique_ptr<IDeviceInterface> device(createSimDevice(name));
    // Checked before the first use of the pointer, so a derived factory that returns null is
    // reported with its type and device name.
    CNullPointerException::throwIfNull(device.get(), "Simulated factory " + getTypeName()
                                                         + " created no device " + name);
    // Configured before it is on the bus; the environment configures it again
    // once it is registered.
    device->setProperties(properties);
    putOnSimulatedBus(device.get());
    return device.release();
}

void CSimDeviceFactory::putOnSimulatedBus(IDeviceInterface* device)
{
    CEnvironment::getInstance()->busRegistry().get(SimulatedBusName)->addDevice(device);
}

} // namespace Orx
