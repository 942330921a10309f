/*
 * Names the buffered multi-I/O type and creates a bare device, whose I/O objects appear only once
 * it is configured.
 */
#include "orlix/driver/sim/IO/BufferedSimIoDeviceFactory.h"

#include "orlix/driver/sim/IO/BufferedSimIoDevice.h"

namespace Orx {

std::string CBufferedSimIoDeviceFactory::getTypeName() const
{
    return "Orx::CBufferedSimIoDevice";
}

IDeviceInterface* CBufferedSimIoDeviceFactory::createSimDevice(const std::string& name) const
{
    return new CBufferedSimIoDevice(name);
}

} // namespace Orx
