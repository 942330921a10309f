/*
 * Supplies simulated controllers: the type name that identifies them and a new
 * CSimControllerDevice, which gets nothing but its name.
 */
#include "orlix/driver/sim/Controller/SimControllerDeviceFactory.h"

#include "orlix/driver/sim/Controller/SimControllerDevice.h"

namespace Orx {

std::string CSimControllerDeviceFactory::getTypeName() const
{
    return "Orx::CSimControllerDevice";
}

IDeviceInterface* CSimControllerDeviceFactory::createSimDevice(const std::string& name) const
{
    return new CSimControllerDevice(name);
}

} // namespace Orx
