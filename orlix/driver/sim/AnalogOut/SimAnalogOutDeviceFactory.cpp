/*
 * Builds a new analog-output device for each request and ties it to the type name that getTypeName
 * reports.
 */
#include "orlix/driver/sim/AnalogOut/SimAnalogOutDeviceFactory.h"

#include "orlix/driver/sim/AnalogOut/SimAnalogOutDevice.h"

namespace Orx {

std::string CSimAnalogOutDeviceFactory::getTypeName() const
{
    return "Orx::CSimAnalogOutDevice";
}

IDeviceInterface* CSimAnalogOutDeviceFactory::createSimDevice(const std::string& name) const
{
    return new CSimAnalogOutDevice(name);
}

} // namespace Orx
