#include "orlix/driver/sim/IO/SimIoDeviceFactory.h"

#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/driver/sim/IO/SimIoDevice.h"
#include "orlix/driver/sim/SimDeviceFactory.h"

#include <memory>

namespace Orx {

std::string CSimIoDeviceFactory::getTypeName() const
{
    return "Orx::CSimIoDevice";
}

IDeviceInterface* CSimIoDeviceFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    auto device = std::make_unique<CSimIoDevice>(name);
    std::shared_ptr<IBus> bus =
        CEnvironment::getInstance()->busRegistry().get(CSimDeviceFactory::SimulatedBusName);
    bus->addDevice(device.get());
    return device.release();
}

} // namespace Orx
