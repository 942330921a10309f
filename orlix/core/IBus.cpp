#include "orlix/core/IBus.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/Loggers.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/Environment.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

IBus::~IBus() = default;

void IBus::addDevice(IDeviceInterface* device)
{
    const std::string& busName = getName();
    CNullPointerException::throwIfNull(device, "Passed in a null device for bus " + busName);
    // The device shares ownership of the bus through the registry's pointer,
    // so a bus that is not registered (yet) cannot take devices.
    std::shared_ptr<IBus> bus = CEnvironment::getInstance()->busRegistry().get(busName);
    device->setBus(bus);
    LOG4CPLUS_INFO(cfgLogger(),
                   "Device " << device->getName() << " added to bus " << busName);
}

void IBus::removeDevice(IDeviceInterface* device)
{
    // Called from driver tear-down paths: a null device is reported, not thrown.
    if (!device) {
        LOG4CPLUS_WARN(cfgLogger(),
                       "Passed in a null device for bus " << getName());
        return;
    }
    LOG4CPLUS_INFO(cfgLogger(),
                   "Device " << device->getName() << " removed from bus " << getName());
}

} // namespace Orx
