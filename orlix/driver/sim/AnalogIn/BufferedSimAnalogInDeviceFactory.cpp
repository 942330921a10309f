/*
 * Builds the stand-alone buffered input device by name; the pointer goes through the
 * CSimDeviceInterface base, which fixes the path to IDeviceInterface.
 */
#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogInDeviceFactory.h"

#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogInDevice.h"

namespace Orx {

std::string CBufferedSimAnalogInDeviceFactory::getTypeName() const
{
    return "Orx::CBufferedSimAnalogInDevice";
}

IDeviceInterface* CBufferedSimAnalogInDeviceFactory::createSimDevice(const std::string& name) const
{
    return static_cast<CSimDeviceInterface*>(new CBufferedSimAnalogInDevice(name));
}

} // namespace Orx
