/*
 * Names the output device type and creates a bare, unconfigured device of it, which the caller
 * then takes over.
 */
#include "orlix/driver/sim/DigitalOut/SimDigitalOutDeviceFactory.h"

#include "orlix/driver/sim/DigitalOut/SimDigitalOutDevice.h"

namespace Orx {

std::string CSimDigitalOutDeviceFactory::getTypeName() const
{
    return "Orx::CSimDigitalOutDevice";
}

IDeviceInterface* CSimDigitalOutDeviceFactory::createSimDevice(const std::string& name) const
{
    return new CSimDigitalOutDevice(name);
}

} // namespace Orx
