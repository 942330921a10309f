// Through this interface a device that carries its own I/O (an axis drive
// with digital inputs and outputs, a pump with analog inputs) offers them.
// A null result means the device has no I/O of that kind.
#pragma once

#include "orlix/core/DeviceIoFwd.h"
#include "orlix/core/orlix_core_export.h"

namespace Orx {

class ORLIX_CORE_EXPORT IDeviceIoInterface
{
public:
    IDeviceIoInterface() = default;
    IDeviceIoInterface(const IDeviceIoInterface&) = default;
    IDeviceIoInterface& operator=(const IDeviceIoInterface&) = default;

    virtual ~IDeviceIoInterface();
    virtual IDigitalInInterface* digitalIn() const;
    virtual IDigitalOutInterface* digitalOut() const;
    virtual IAnalogInInterface* analogIn() const;
};

} // namespace Orx
