/*
 * Builds a multi-I/O device under its configured name and puts it on the simulated bus. The
 * properties are not applied here, so the returned device has no I/O objects yet.
 */
#include "orlix/driver/sim/IO/SimIoDeviceFactory.h"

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
    CSimDeviceFactory::putOnSimulatedBus(device.get());
    return device.release();
}

} // namespace Orx
