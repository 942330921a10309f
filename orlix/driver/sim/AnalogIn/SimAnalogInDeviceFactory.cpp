/*
 * Builds a new analog-input device for each request and ties it to the type name that getTypeName
 * reports.
 */
#include "orlix/driver/sim/AnalogIn/SimAnalogInDeviceFactory.h"

#include "orlix/driver/sim/AnalogIn/SimAnalogInDevice.h"

namespace Orx {

std::string CSimAnalogInDeviceFactory::getTypeName() const
{
    return "Orx::CSimAnalogInDevice";
}

IDeviceInterface* CSimAnalogInDeviceFactory::createSimDevice(const std::string& name) const
{
    return new CSimAnalogInDevice(name);
}

} // namespace Orx
