/*
 * Names the input device type and creates a bare, unconfigured device of it, which the caller
 * takes over.
 */
#include "orlix/driver/sim/DigitalIn/SimDigitalInDeviceFactory.h"

#include "orlix/driver/sim/DigitalIn/SimDigitalInDevice.h"

namespace Orx {

std::string CSimDigitalInDeviceFactory::getTypeName() const
{
    return "Orx::CSimDigitalInDevice";
}

IDeviceInterface* CSimDigitalInDeviceFactory::createSimDevice(const std::string& name) const
{
    return new CSimDigitalInDevice(name);
}

} // namespace Orx
