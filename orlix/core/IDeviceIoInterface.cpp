/*
 * Default answers for a device without I/O: every accessor returns null, so a device overrides
 * only what it carries.
 */
#include "orlix/core/IDeviceIoInterface.h"

namespace Orx {

IDeviceIoInterface::~IDeviceIoInterface() = default;

IDigitalInInterface* IDeviceIoInterface::digitalIn() const
{
    return nullptr;
}

IDigitalOutInterface* IDeviceIoInterface::digitalOut() const
{
    return nullptr;
}

IAnalogInInterface* IDeviceIoInterface::analogIn() const
{
    return nullptr;
}

} // namespace Orx
